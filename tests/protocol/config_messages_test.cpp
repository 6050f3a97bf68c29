// The configuration and check-in messages: their edge cases, the bare enumerated values, and
// whole exchanges with lists of elements inside incomplete messages.

#include "protocol/catalogue.h"

#include "codec/tags.h"
#include "tests/support/bytes.h"
#include "tests/support/codec_runs.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ConfigMessagesTest, WritesExactBytes)
{
    MemoryStream checkin;
    // An incomplete writer emits the identifier, the indefinite length byte 80 and the message's
    // own fields, then stops. The caller adds nested elements and must close the message with
    // write_end_of_contents, so no 00 00 appears here.
    EXPECT_EQ(nullptr, write_checkin_req_incomplete(checkin.stream()));
    EXPECT_EQ(bytes("6A 80"), checkin.written());

    MemoryStream log;
    // This message has no fields and nothing can be nested in it, so its writer adds the end
    // marker itself. The reader called below consumes that marker too, which is why nothing
    // remains.
    EXPECT_EQ(nullptr, write_log_conf(log.stream()));
    EXPECT_EQ(bytes("A2 80 00 00"), log.written());
    MemoryStream log_in(log.written());
    EXPECT_EQ(nullptr, read_log_conf(log_in.stream(), nullptr, 0));
    EXPECT_EQ(0u, log_in.remaining());

    // The records hold plain char pointers, so the text sits in mutable arrays; a string literal
    // would not convert. These strings belong to the test and must not be freed, unlike those a
    // reader fills in.
    char id[] = "a";
    // -1 is the lowest frequency tried and is accepted. As a signed integer it takes a single
    // content byte, 02 01 FF.
    configure_resp resp = {id, -1};
    MemoryStream lowest;
    EXPECT_EQ(nullptr, write_configure_resp_incomplete(lowest.stream(), &resp));
    EXPECT_EQ(bytes("69 80 04 01 61 02 01 FF"), lowest.written());

    // One above 86400 is refused before the integer's own identifier is written. The header and
    // the id have already gone out, so a failed write leaves a partial message in the stream: 69
    // 80 04 01 61 and no 02.
    resp.checkinFrequency = 86401;
    MemoryStream over;
    EXPECT_STREQ("configure_resp.checkinFrequency: data out of range in write_signed_int",
                 write_configure_resp_incomplete(over.stream(), &resp));
    EXPECT_EQ(bytes("69 80 04 01 61"), over.written());
}

// Readers into a local record, released afterwards; each returns the reader's text.
const char *read_port(be_stream *s)
{
    // Zeroing the record first matters on the failure paths: a pointer the reader did not get to
    // set stays null, and free accepts null. The tag argument 0 makes the reader take the
    // identifier from the stream itself.
    server_name_port r = {};
    const char *e = read_server_name_port(s, &r, 0);
    free(r.name);
    return e;
}

const char *read_frequency(be_stream *s)
{
    check_conf r = {};
    const char *e = read_check_conf_incomplete(s, &r, 0);
    free(r.id);
    return e;
}

const char *read_description(be_stream *s)
{
    check_description r = {};
    const char *e = read_check_description(s, &r, 0);
    free(r.descriptionGood);
    free(r.descriptionWarn);
    free(r.descriptionAlert);
    return e;
}

const char *read_separator(be_stream *s)
{
    adv_log_conf r = {};
    const char *e = read_adv_log_conf_incomplete(s, &r, 0);
    // These checks live in the helper because the table below compares just the error text and the
    // unread byte count. They tie the helper to wire data holding a newline separator and
    // inclusion 1.
    EXPECT_STREQ("\n", r.recordSeparator);
    EXPECT_EQ(1, r.separatorInclusion);
    free(r.recordSeparator);
    return e;
}

const char *read_check_comment(be_stream *s)
{
    // The unit follows the comment on the wire, and the one case using this helper fails at the
    // comment, so unit is not released here. A case that reads further would have to free it as
    // well.
    check r = {};
    const char *e = read_check_incomplete(s, &r, 0);
    free(r.id);
    free(r.name);
    free(r.comment);
    return e;
}

const char *read_destination(be_stream *s)
{
    rule r = {};
    const char *e = read_rule(s, &r, 0);
    // On failure destination may not have been set, and building a comparison from a null pointer
    // would be undefined, so the content is checked after success alone.
    if (!e) {
        EXPECT_EQ(std::string(32, 'd'), r.destination);
    }
    free(r.regex);
    free(r.destination);
    return e;
}

// One row of the edge case table. The left count fixes where a reader stops: after its end marker
// when it reads a whole message, after its last field when it is an incomplete reader, or at the
// point of refusal.
struct ReadCase {
    const char *name;
    const char *(*read)(be_stream *stream);
    std::string wire;
    const char *error; // null for success
    size_t left;       // bytes the reader leaves unread
};

// Turns a null result into printable text, so that success and failure compare by content.
// Comparing the raw pointers with EXPECT_EQ would test addresses, and a std::string cannot be
// built from null.
std::string text(const char *e)
{
    return e ? e : "(null)";
}

TEST(ConfigMessagesTest, ReadsEdgeCases)
{
    const std::string d32 = hex(Bytes(32, 'd'));
    const std::string d33 = hex(Bytes(33, 'd'));
    // Zero may be sent with no content bytes, so 02 00 is port 0. 65535 needs a leading zero, 02
    // 03 00 FF FF, or its top bit would make it negative. After a refused port the two bytes left
    // are the end marker. The extra string 78 78 is skipped by the whole-message reader, leaving
    // the FF behind. A comment length of 82 10 01 is 4097 and is refused from the length alone,
    // with no content supplied. The 33-byte destination is likewise left unread: 33 bytes plus the
    // marker make 35.
    const ReadCase cases[] = {
        {"port_0", read_port, "30 80 04 01 68 02 00 00 00",
         "server_name_port.port: data out of range in read_signed_int", 2},
        {"port_1", read_port, "30 80 04 01 68 02 01 01 00 00", nullptr, 0},
        {"port_65535", read_port, "30 80 04 01 68 02 03 00 FF FF 00 00", nullptr, 0},
        {"port_65536", read_port, "30 80 04 01 68 02 03 01 00 00 00 00",
         "server_name_port.port: data out of range in read_signed_int", 2},
        {"port_negative", read_port, "30 80 04 01 68 02 01 FF 00 00",
         "server_name_port.port: data out of range in read_signed_int", 2},
        {"frequency_minus_2", read_frequency, "30 80 02 01 FE 04 00",
         "check_conf.frequency: data out of range in read_signed_int", 2},
        {"description_with_extra_string", read_description,
         "30 80 02 01 07 04 01 67 04 01 77 04 01 61 04 02 78 78 00 00 FF", nullptr, 1},
        {"description_short_of_a_field", read_description,
         "30 80 02 01 07 04 01 67 04 01 77 00 00",
         "check_description.descriptionAlert: Wrong tag, expected BE_STRING", 1},
        {"separator_stops_after_its_fields", read_separator,
         "A4 80 04 01 0A 0A 01 01 30 80 00 00 00 00", nullptr, 6},
        {"check_comment_4097", read_check_comment, "30 80 04 00 04 00 04 82 10 01",
         "check.comment: data out of range in read_string", 0},
        {"destination_32", read_destination, "30 80 04 00 0A 00 0A 00 04 20 " + d32 + " 00 00",
         nullptr, 0},
        {"destination_33", read_destination, "30 80 04 00 0A 00 0A 00 04 21 " + d33 + " 00 00",
         "rule.destination: data out of range in read_string", 35},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream in(bytes(c.wire.c_str()));
        EXPECT_EQ(text(c.error), text(c.read(in.stream())));
        EXPECT_EQ(c.left, in.remaining());
    }

    char regex[] = ".*";
    std::string long_destination(33, 'd');
    // The string is one byte over the limit of 32. Here the identifier 04 is already written when
    // the length is refused, whereas an out of range signed integer leaves no byte of its own.
    rule sent = {regex, 1, 2, &long_destination[0]};
    MemoryStream out;
    EXPECT_STREQ("rule.destination: data out of range in write_string",
                 write_rule(out.stream(), &sent));
    EXPECT_EQ(bytes("30 80 04 02 2E 2A 0A 01 01 0A 01 02 04"), out.written());
}

// The four pairs, through one table generated from their rows.
struct EnumPair {
    const char *name;
    const char *(*read)(be_stream *stream, int32_t *value, int tag);
    const char *(*write)(be_stream *stream, int32_t value);
};
// Each row of the included list becomes one table entry: the name as text, then the reader and
// writer whose names are formed by pasting it after read_ and write_. A row therefore needs both
// functions declared.
#define ENUM_VALUE(v) {#v, read_##v, write_##v},
const EnumPair kEnumPairs[] = {
#include "protocol/enumerated_values.def"
};
#undef ENUM_VALUE

TEST(ConfigMessagesTest, BareEnumeratedValues)
{
    // Guards against rows being lost or added unnoticed; a change to the list of values must be
    // matched here.
    ASSERT_EQ(4u, std::size(kEnumPairs));
    struct Value {
        int32_t value;
        const char *wire;
    };
    // Zero has no content bytes, and 128 gets a leading 00 so that its top bit is not taken as a
    // sign. Negative values travel as their unsigned 32-bit pattern behind a 00, so -1 takes five
    // content bytes, unlike the single FF of a signed integer.
    const Value values[] = {{0, "0A 00"}, {5, "0A 01 05"}, {128, "0A 02 00 80"},
                            {INT32_MAX, "0A 04 7F FF FF FF"}, {-1, "0A 05 00 FF FF FF FF"},
                            {INT32_MIN, "0A 05 00 80 00 00 00"}};
    for (const EnumPair &pair : kEnumPairs) {
        for (const Value &v : values) {
            SCOPED_TRACE(std::string(pair.name) + " " + std::to_string(v.value));
            WriterRuns written = run_writer([&](be_stream *s) { return pair.write(s, v.value); });
            EXPECT_EQ(nullptr, written.error);
            EXPECT_EQ(hex(bytes(v.wire)), hex(written.written));
            EXPECT_EQ("", written.problems);

            // The trailing FF is not part of the value; comparing the consumed count with the
            // encoded size shows the reader stops before it. The output starts at 7, which is not
            // in the table, so a reader that failed to store its result would be noticed.
            ReaderRuns read = run_reader(bytes(v.wire) + bytes("FF"), [&](be_stream *s) {
                int32_t got = 7;
                const char *e = pair.read(s, &got, 0);
                return outcome(e, std::to_string(got));
            });
            EXPECT_EQ("ok: " + std::to_string(v.value), read.outcome);
            EXPECT_EQ(bytes(v.wire).size(), read.consumed);
            EXPECT_EQ("", read.problems);
        }
        SCOPED_TRACE(pair.name);
        int32_t got = 0;
        // When the caller passes a tag, the identifier has already been read and the stream starts
        // at the length byte.
        MemoryStream given(bytes("01 05"));
        EXPECT_EQ(nullptr, pair.read(given.stream(), &got, BE_ENUMERATED));
        EXPECT_EQ(5, got);
        MemoryStream integer(bytes("02 01 05"));
        EXPECT_STREQ("Wrong tag, expected another type", pair.read(integer.stream(), &got, 0));
        // A passed tag of the wrong type is refused before any byte is taken from the stream.
        MemoryStream untouched(bytes("01 05"));
        EXPECT_STREQ("Wrong tag, expected another type",
                     pair.read(untouched.stream(), &got, BE_INTEGER));
        EXPECT_EQ(0u, untouched.consumed());
        // The number is just 1, but six content bytes exceed the five that the longest accepted
        // values above use, so the length itself is refused.
        MemoryStream too_long(bytes("0A 06 00 00 00 00 00 01"));
        EXPECT_STREQ("data out of range in read_enumerated", pair.read(too_long.stream(), &got, 0));
    }
}

// Opens a list: BE_SEQUENCE with indefinite length.
void open_list(be_stream *s)
{
    // The ASSERT macros need a function returning void, and a failure leaves this helper alone:
    // the caller carries on. The indefinite flag starts at the opposite of the expected value, so
    // a reader that does not set it is caught.
    int tag = 0;
    ASSERT_EQ(nullptr, read_tag(s, &tag));
    ASSERT_EQ(BE_SEQUENCE, tag);
    uint32_t length = 1;
    int indefinite = 0;
    ASSERT_EQ(nullptr, read_length(s, &length, &indefinite));
    ASSERT_EQ(1, indefinite);
}

// The next element's identifier, or 0 at the list's end marker, whose zero length it reads.
int next_element(be_stream *s)
{
    // The identifier is consumed, so the caller must hand the returned tag to the element's reader
    // instead of 0. At the end marker both bytes are consumed, and the list needs no further
    // closing. Starting at 0 also ends the caller's loop if a failed read leaves the tag unset.
    int tag = 0;
    EXPECT_EQ(nullptr, read_tag(s, &tag));
    if (tag == 0) {
        uint32_t length = 1;
        int indefinite = 1;
        EXPECT_EQ(nullptr, read_length(s, &length, &indefinite));
        EXPECT_EQ(0, indefinite);
        EXPECT_EQ(0u, length);
    }
    return tag;
}

// The server's answer: its id and frequency, then a list of checks, each check holding its
// configuration alternative; the advanced log alternative holds a list of rules in turn.
Bytes configuration_answer()
{
    MemoryStream out;
    char node[] = "node-17";
    configure_resp resp = {node, 300};
    // Every message or list opened from here on stays open until its own write_end_of_contents,
    // innermost first. Writers without the incomplete suffix, such as write_log_conf and
    // write_rule, close themselves.
    EXPECT_EQ(nullptr, write_configure_resp_incomplete(out.stream(), &resp));
    EXPECT_EQ(nullptr, write_sequence_start(out.stream()));

    char disk_id[] = "disk", disk_name[] = "Disk space", disk_comment[] = "Root file system";
    char percent[] = "%";
    check disk = {disk_id, disk_name, disk_comment, 2, percent};
    EXPECT_EQ(nullptr, write_check_incomplete(out.stream(), &disk));
    EXPECT_EQ(nullptr, write_log_conf(out.stream()));
    // One marker is enough for this check, because the log alternative inside it is already
    // closed.
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream()));

    char syslog_id[] = "syslog", syslog_name[] = "System log", none[] = "";
    // The null comment is deliberately different from the empty unit: both are accepted by the
    // writer, and the reader gives back an empty string for the comment.
    check syslog = {syslog_id, syslog_name, nullptr, 5, none};
    EXPECT_EQ(nullptr, write_check_incomplete(out.stream(), &syslog));
    char newline[] = "\n";
    adv_log_conf log = {newline, 1};
    EXPECT_EQ(nullptr, write_adv_log_conf_incomplete(out.stream(), &log));
    EXPECT_EQ(nullptr, write_sequence_start(out.stream()));
    char oom[] = "Out of memory", any[] = ".*", alerts[] = "alerts", archive[] = "archive";
    rule first = {oom, 2, 1, alerts};
    rule second = {any, 0, 0, archive};
    EXPECT_EQ(nullptr, write_rule(out.stream(), &first));
    EXPECT_EQ(nullptr, write_rule(out.stream(), &second));
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream())); // the rules
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream())); // adv_log_conf
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream())); // the check

    EXPECT_EQ(nullptr, write_end_of_contents(out.stream())); // the list of checks
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream())); // configure_resp
    return out.written();
}

// What the agent makes of it, one line per item.
std::vector<std::string> read_configuration(be_stream *s)
{
    // Walks the nesting in wire order. Each record's text is copied into the result before its
    // strings are freed, since the readers hand ownership of them to the caller.
    std::vector<std::string> seen;
    int tag = 0;
    EXPECT_EQ(nullptr, read_tag(s, &tag));
    configure_resp resp = {};
    // The identifier was read separately above and is passed in, as a receiver would do that must
    // first find out which message has arrived.
    EXPECT_EQ(nullptr, read_configure_resp_incomplete(s, &resp, tag));
    seen.push_back(std::string("node ") + resp.id + " every " +
                   std::to_string(resp.checkinFrequency));
    free(resp.id);
    open_list(s);
    for (int element = next_element(s); element; element = next_element(s)) {
        check c = {};
        EXPECT_EQ(nullptr, read_check_incomplete(s, &c, element));
        seen.push_back(std::string("check ") + c.id + " \"" + c.name + "\" \"" + c.comment +
                       "\" type " + std::to_string(c.type) + " unit \"" + c.unit + "\"");
        free(c.id);
        free(c.name);
        free(c.comment);
        free(c.unit);
        int alternative = 0;
        EXPECT_EQ(nullptr, read_tag(s, &alternative));
        // A tag packs the identifier as number times 8, plus class times 2, plus 1 if constructed.
        // A2 is number 2, class 2, constructed: 16 + 4 + 1 = 21. Anything else goes to the
        // advanced reader, which is given the tag to check.
        if (alternative == 21) {
            EXPECT_EQ(nullptr, read_log_conf(s, nullptr, alternative));
            seen.push_back("  log");
        } else {
            adv_log_conf log = {};
            EXPECT_EQ(nullptr, read_adv_log_conf_incomplete(s, &log, alternative));
            seen.push_back("  advanced log, inclusion " + std::to_string(log.separatorInclusion) +
                           (std::string(log.recordSeparator) == "\n" ? ", lines" : ""));
            free(log.recordSeparator);
            // The incomplete reader stopped right after the separator fields, so the stream now
            // stands at the rule list's header.
            open_list(s);
            for (int r = next_element(s); r; r = next_element(s)) {
                rule got = {};
                EXPECT_EQ(nullptr, read_rule(s, &got, r));
                seen.push_back(std::string("    rule ") + got.regex + " status " +
                               std::to_string(got.status) + " decision " +
                               std::to_string(got.decision) + " to " + got.destination);
                free(got.regex);
                free(got.destination);
            }
            EXPECT_EQ(nullptr, skip_to_eol(s)); // adv_log_conf
        }
        // Both alternatives must arrive here with their own end marker consumed: read_log_conf
        // does that itself, the advanced branch by its skip. Missing or repeating one would shift
        // every later element.
        EXPECT_EQ(nullptr, skip_to_eol(s)); // the check
    }
    EXPECT_EQ(nullptr, skip_to_eol(s)); // configure_resp
    return seen;
}

TEST(ConfigMessagesTest, ConfigurationAnswerWithListsOfChecksAndRules)
{
    const Bytes wire = configuration_answer();
    const std::vector<std::string> expected = {
        "node node-17 every 300",
        "check disk \"Disk space\" \"Root file system\" type 2 unit \"%\"",
        "  log",
        "check syslog \"System log\" \"\" type 5 unit \"\"",
        "  advanced log, inclusion 1, lines",
        "    rule Out of memory status 2 decision 1 to alerts",
        "    rule .* status 0 decision 0 to archive",
    };
    // Delivering a single byte at a time splits every multi-byte length, number and string across
    // reads; the result must be the same as when the data arrives whole.
    for (MemoryStream::Delivery delivery : {MemoryStream::WHOLE, MemoryStream::ONE_BYTE}) {
        SCOPED_TRACE(delivery == MemoryStream::WHOLE ? "whole" : "one byte");
        MemoryStream in(wire, delivery);
        EXPECT_EQ(expected, read_configuration(in.stream()));
        EXPECT_EQ(0u, in.remaining());
    }
    // The frame around the first check: the list opens right after the message's fields.
    EXPECT_EQ(bytes("69 80 04 07 6E 6F 64 65 2D 31 37 02 02 01 2C 30 80 30 80"),
              Bytes(wire.begin(), wire.begin() + 19));
    // Five closings of two bytes each: the rules, adv_log_conf, the second check, the list of
    // checks and configure_resp.
    EXPECT_EQ(bytes("00 00 00 00 00 00 00 00 00 00"), Bytes(wire.end() - 10, wire.end()));
}

// The agent checks in with a list of results; the server acknowledges.
TEST(ConfigMessagesTest, CheckInWithAListOfResults)
{
    MemoryStream out;
    ASSERT_EQ(nullptr, write_checkin_req_incomplete(out.stream()));
    ASSERT_EQ(nullptr, write_sequence_start(out.stream()));
    char fine[] = "ok", full[] = "91% used";
    // The second result pairs a negative time with a nonzero status, so signed and enumerated
    // encodings both appear beside the plain case.
    check_result results[] = {{1700000000, fine, 0}, {-1, full, 2}};
    for (const check_result &r : results) {
        ASSERT_EQ(nullptr, write_check_result_incomplete(out.stream(), &r));
        ASSERT_EQ(nullptr, write_end_of_contents(out.stream()));
    }
    ASSERT_EQ(nullptr, write_end_of_contents(out.stream()));
    ASSERT_EQ(nullptr, write_end_of_contents(out.stream()));
    // In the first result, 0A 00 is status 0 with no content and the following 00 00 closes the
    // result. 65 53 F1 00 is 1700000000. The last four bytes close the list and then the request.
    EXPECT_EQ(bytes("6A 80 30 80"
                    " 30 80 02 04 65 53 F1 00 04 02 6F 6B 0A 00 00 00"
                    " 30 80 02 01 FF 04 08 39 31 25 20 75 73 65 64 0A 01 02 00 00"
                    " 00 00 00 00"),
              out.written());

    MemoryStream in(out.written());
    int tag = 0;
    ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
    // 6A is number 10, application class 1, constructed: 80 + 2 + 1 = 83.
    ASSERT_EQ(83, tag);
    // The request has no fields of its own, so there is no record to fill and null is passed.
    ASSERT_EQ(nullptr, read_checkin_req_incomplete(in.stream(), nullptr, tag));
    open_list(in.stream());
    std::vector<std::string> seen;
    for (int element = next_element(in.stream()); element; element = next_element(in.stream())) {
        check_result r = {};
        EXPECT_EQ(nullptr, read_check_result_incomplete(in.stream(), &r, element));
        seen.push_back(std::to_string(r.checkTime) + " " + r.comment + " " +
                       std::to_string(r.status));
        free(r.comment);
        EXPECT_EQ(nullptr, skip_to_eol(in.stream()));
    }
    // The loop ended by consuming the list's marker, so what remains to be skipped is the
    // request's own.
    EXPECT_EQ(nullptr, skip_to_eol(in.stream()));
    EXPECT_EQ(0u, in.remaining());
    EXPECT_EQ((std::vector<std::string>{"1700000000 ok 0", "-1 91% used 2"}), seen);

    // The middle flag differs from its neighbours, so a swap of confChanged with either one would
    // show up in the bytes and in the values read back.
    checkin_resp ack = {1, 0, 1};
    MemoryStream answer;
    ASSERT_EQ(nullptr, write_checkin_resp_incomplete(answer.stream(), &ack));
    ASSERT_EQ(nullptr, write_end_of_contents(answer.stream()));
    EXPECT_EQ(bytes("6B 80 01 01 01 01 01 00 01 01 01 00 00"), answer.written());
    MemoryStream answer_in(answer.written());
    checkin_resp got = {};
    EXPECT_EQ(nullptr, read_checkin_resp_incomplete(answer_in.stream(), &got, 0));
    EXPECT_EQ(nullptr, skip_to_eol(answer_in.stream()));
    EXPECT_EQ(1, got.checkinAck);
    EXPECT_EQ(0, got.confChanged);
    EXPECT_EQ(1, got.upgradeAvailable);
}

} // namespace
