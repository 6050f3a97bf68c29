/*
 * Checks how identifiers and lengths are written and read, byte by byte, and how whole values are
 * skipped. Tables pair wire bytes with the expected result, and their rows go through run_writer
 * or run_reader, whose problems text has to stay empty. A reader's error and value are folded into
 * one string such as "ok: 16", so one comparison covers both, while the consumed count pins down
 * where reading stopped, also on failure. Nested values are followed down to a limit of 64 levels.
 */
#include "codec/tags.h"

#include "tests/support/codec_runs.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string read_tag_outcome(be_stream *s)
{
    // The -1 would show in the outcome if read_tag reported success without storing a tag.
    int tag = -1;
    const char *e = read_tag(s, &tag);
    return outcome(e, std::to_string(tag));
}

struct TagForm {
    const char *name;
    int tag;
    const char *wire;
};

// A tag is number * 8 plus the top three bits of the identifier byte: A1 has top bits 5 and number
// 1, so 13. Numbers up to 30 fit in the first byte. From 31 on, the low five bits are all ones and
// the number follows in groups of seven bits, high bit set on all but the last: 1029 is 128 * 8 +
// 5, written BF 81 00. The value is treated as unsigned, so -1 carries a 29-bit number and needs
// five groups.
const TagForm kTagForms[] = {
    {"end_of_contents", 0, "00"},
    {"boolean", BE_BOOLEAN, "01"},
    {"integer", BE_INTEGER, "02"},
    {"string", BE_STRING, "04"},
    {"null", BE_NULL, "05"},
    {"real", BE_REAL, "09"},
    {"enumerated", BE_ENUMERATED, "0A"},
    {"sequence", BE_SEQUENCE, "30"},
    {"client_wants", 3, "60"},
    {"client_private_key", 13, "A1"},
    {"last_short", 247, "FE"},
    {"first_long", 248, "1F 1F"},
    {"application_31", 251, "7F 1F"},
    {"application_32", 259, "7F 20"},
    {"number_125", 1000, "1F 7D"},
    {"two_groups", 128 * 8 + 5, "BF 81 00"},
    {"largest", 2147483647, "FF FF FF FF 7F"},
    {"negative_pattern", -1, "FF 81 FF FF FF 7F"},
};

TEST(TagsTest, WritesAndReadsIdentifierForms)
{
    for (const TagForm &c : kTagForms) {
        SCOPED_TRACE(c.name);
        WriterRuns w = run_writer([&](be_stream *s) { return write_tag(s, c.tag); });
        EXPECT_EQ(nullptr, w.error);
        EXPECT_EQ(hex(bytes(c.wire)), hex(w.written));
        EXPECT_EQ("", w.problems);
        ReaderRuns r = run_reader(bytes(c.wire), read_tag_outcome);
        EXPECT_EQ("ok: " + std::to_string(c.tag), r.outcome);
        EXPECT_EQ(bytes(c.wire).size(), r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

// Except the filler's own value: 200 is written as the byte 0x19, which readers drop.
TEST(TagsTest, EveryTagValueRoundTrips)
{
    for (int tag = 0; tag < 5000; tag++) {
        if (tag == BE_FILLER)
            continue;
        MemoryStream s;
        ASSERT_EQ(nullptr, write_tag(s.stream(), tag));
        // Numbers 0 to 30 end at tag 247, and one group holds numbers up to 127, so tags up to
        // 1023. The largest tag here, 4999, has number 624, which still fits in two groups.
        size_t size = tag <= 247 ? 1 : tag < 128 * 8 ? 2 : 3;
        ASSERT_EQ(size, s.written().size()) << tag;
        MemoryStream in(s.written());
        int got = -1;
        ASSERT_EQ(nullptr, read_tag(in.stream(), &got));
        ASSERT_EQ(tag, got);
        ASSERT_EQ(0u, in.remaining());
    }
}

struct ReadCase {
    const char *name;
    const char *wire;
    const char *outcome;
    size_t consumed;
};

// Only the single byte 19 is a filler; the same value 200 in long form is returned as a tag. In
// high_bits_lost the first group is 16 and four more follow, so the number would be 16 * 2^28 =
// 2^32, which drops out of 32 bits and leaves 0.
const ReadCase kReadTag[] = {
    {"fillers_dropped", "19 19 02", "ok: 16", 3},
    {"filler_then_end", "19", "error: MemoryStream: end of input", 1},
    {"long_form_decoding_to_200_is_no_filler", "1F 19", "ok: 200", 2},
    {"high_bits_lost", "1F 90 80 80 80 00", "ok: 0", 6},
    {"stops_after_last_group", "1F 7D 02", "ok: 1000", 2},
    {"empty", "", "error: MemoryStream: end of input", 0},
};

TEST(TagsTest, ReadTagTable)
{
    for (const ReadCase &c : kReadTag) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(bytes(c.wire), read_tag_outcome);
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

TEST(TagsTest, FillerValueIsWrittenAsTheFillerByte)
{
    MemoryStream out;
    ASSERT_EQ(nullptr, write_tag(out.stream(), BE_FILLER));
    EXPECT_EQ(hex(bytes("19")), hex(out.written()));
}

// The caller's 77 is overwritten before the first byte is fetched, so a failed read leaves 0 and
// not a stale tag.
TEST(TagsTest, ReadTagZeroesOutputBeforeReading)
{
    MemoryStream in;
    int tag = 77;
    EXPECT_STREQ(MemoryStream::END_OF_INPUT, read_tag(in.stream(), &tag));
    EXPECT_EQ(0, tag);
}

std::string read_length_outcome(be_stream *s)
{
    uint32_t length = 99;
    // Both outputs start at 99. If read_length left the flag alone, a definite length would come
    // out as "indefinite" and the row would fail.
    int indefinite = 99;
    const char *e = read_length(s, &length, &indefinite);
    return outcome(e, indefinite ? "indefinite" : std::to_string(length));
}

// Below 80 the byte is the length itself, 80 means indefinite, and above that the low seven bits
// count the length bytes that follow. Longer forms than necessary are accepted, as 84 00 00 01 00
// for 256. More than four length bytes are refused by their count alone, after one consumed byte,
// even when the value would be just 1.
const ReadCase kReadLength[] = {
    {"indefinite", "80", "ok: indefinite", 1},
    {"zero", "00", "ok: 0", 1},
    {"short_max", "7F", "ok: 127", 1},
    {"one_byte_long", "81 80", "ok: 128", 2},
    {"long_form_with_leading_zeros", "84 00 00 01 00", "ok: 256", 5},
    {"largest", "84 FF FF FF FF", "ok: 4294967295", 5},
    {"long_form_of_small_value", "81 05", "ok: 5", 2},
    {"five_length_bytes", "85 00 00 00 00 01", "error: data out of range in read_length", 1},
    {"ff", "FF", "error: data out of range in read_length", 1},
    {"cut", "82 01", "error: MemoryStream: end of input", 2},
};

TEST(TagsTest, ReadLengthTable)
{
    for (const ReadCase &c : kReadLength) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(bytes(c.wire), read_length_outcome);
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

// The rows sit on both sides of each change of size: 127 still fits in one byte, 128 needs 81 80,
// and 256 needs 82 01 00.
TEST(TagsTest, WriteLengthUsesTheShortestForm)
{
    const struct {
        uint32_t length;
        const char *wire;
    } cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "81 80"},
        {255, "81 FF"},
        {256, "82 01 00"},
        {65535, "82 FF FF"},
        {65536, "83 01 00 00"},
        {16777216, "84 01 00 00 00"},
        {0xFFFFFFFF, "84 FF FF FF FF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        WriterRuns w = run_writer([&](be_stream *s) { return write_length(s, c.length); });
        EXPECT_EQ(nullptr, w.error);
        EXPECT_EQ(hex(bytes(c.wire)), hex(w.written));
        EXPECT_EQ("", w.problems);
        MemoryStream in(w.written);
        uint32_t length = 0;
        // Starts at 1 so that the check below proves read_length cleared it for a definite length.
        int indefinite = 1;
        EXPECT_EQ(nullptr, read_length(in.stream(), &length, &indefinite));
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(0, indefinite);
    }
}

TEST(TagsTest, MarkersAndTheirWrites)
{
    const struct {
        const char *name;
        const char *(*write)(be_stream *);
        const char *wire;
        // Counts calls to the stream's write, not bytes: the two zeros of the end marker go out in
        // one call, while a sequence start takes one for the identifier and one for the length.
        int writes;
    } cases[] = {
        {"indefinite_length", write_indefinite_length, "80", 1},
        {"end_of_contents", write_end_of_contents, "00 00", 1},
        {"sequence_start", write_sequence_start, "30 80", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream out;
        EXPECT_EQ(nullptr, c.write(out.stream()));
        EXPECT_EQ(hex(bytes(c.wire)), hex(out.written()));
        EXPECT_EQ(c.writes, out.writes());
        WriterRuns w = run_writer([&](be_stream *s) { return c.write(s); });
        EXPECT_EQ("", w.problems);
    }
}

// With tag 0 skip_value reads the identifier itself. Any other tag says that the caller has
// already read it, so the input begins at the length.
std::string skip_outcome(be_stream *s, int tag)
{
    return outcome(skip_value(s, tag));
}

struct SkipCase {
    const char *name;
    int tag; // as passed to skip_value
    Bytes wire;
    const char *outcome;
    size_t consumed;
};

// Lives at namespace scope because the case tables keep only its c_str() pointer.
const std::string kTooDeep = "error: Values nested more than 64 levels deep in skip_value";

// Builds levels of indefinite sequences around the given bytes, two bytes to open and two to close
// each level, so nested(64, ...) adds 256 bytes.
Bytes nested(size_t levels, const Bytes &inside = {})
{
    return repeat(bytes("30 80"), levels) + inside + repeat(bytes("00 00"), levels);
}

TEST(TagsTest, SkipValueTable)
{
    // A definite length is skipped by count, so the contents of 30 03 00 00 00 are not parsed. An
    // indefinite value is walked item by item until a 00 tag, whose length must be zero as well. A
    // lone 00 where a value should start fails after that one byte. With 65 levels the error comes
    // once the 65th header is read, after 65 * 2 = 130 bytes and before anything inside it.
    const SkipCase cases[] = {
        {"definite", 0, bytes("02 01 07 FF"), "ok: ", 3},
        {"tag_given", BE_INTEGER, bytes("01 07 FF"), "ok: ", 2},
        {"empty_contents", 0, bytes("05 00"), "ok: ", 2},
        {"long_definite", 0, bytes("04 82 01 2C") + Bytes(300, 0x41), "ok: ", 304},
        {"constructed_definite_not_parsed", 0, bytes("30 03 00 00 00"), "ok: ", 5},
        {"indefinite", 0, bytes("30 80 02 01 05 00 00"), "ok: ", 7},
        {"indefinite_with_fillers", 0, bytes("19 30 80 19 02 01 05 19 00 00"), "ok: ", 10},
        {"nested", 0, bytes("A1 80 30 80 01 01 01 00 00 04 00 00 00"), "ok: ", 13},
        {"long_tag_inside", 0, bytes("30 80 7F 20 80 00 00 00 00"), "ok: ", 9},
        {"end_of_list", 0, bytes("00 00"), "error: skip_value encountered end of list", 1},
        {"bad_terminator", 0, bytes("30 80 00 01 00"),
            "error: List not terminated correctly in read_devnode_list", 4},
        {"indefinite_terminator", 0, bytes("30 80 00 80"),
            "error: List not terminated correctly in read_devnode_list", 4},
        {"bad_length", 0, bytes("02 85"), "error: data out of range in read_length", 2},
        {"unterminated", 0, bytes("30 80 02 01 05"), "error: MemoryStream: end of input", 5},
        {"at_depth_limit", 0, nested(64, bytes("02 00")), "ok: ", 64 * 4 + 2},
        {"beyond_depth_limit", 0, nested(65), kTooDeep.c_str(), 65 * 2},
    };
    for (const SkipCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(c.wire, [&](be_stream *s) { return skip_outcome(s, c.tag); });
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

struct EolCase {
    const char *name;
    Bytes wire;
    const char *outcome;
    size_t consumed;
};

TEST(TagsTest, SkipToEolTable)
{
    // The end marker is consumed too, and bytes after it stay unread, like the 02 in just_the_end.
    // A bad marker of the list itself is reported under skip_to_eol, one inside a nested value
    // under read_devnode_list. The list being finished does not count as a level: 65 nested values
    // still fail only after 130 bytes.
    const EolCase cases[] = {
        {"two_values_then_end", bytes("02 01 07 04 00 00 00"), "ok: ", 7},
        {"just_the_end", bytes("00 00 02"), "ok: ", 2},
        {"fillers", bytes("19 02 00 19 00 00"), "ok: ", 6},
        {"nested_indefinite", bytes("30 80 30 80 00 00 00 00 00 00"), "ok: ", 10},
        {"end_with_length", bytes("00 01 00"),
            "error: List not terminated correctly in skip_to_eol", 2},
        {"end_indefinite", bytes("00 80"),
            "error: List not terminated correctly in skip_to_eol", 2},
        {"end_long_length", bytes("00 85"), "error: data out of range in read_length", 2},
        {"inner_bad_terminator", bytes("30 80 00 01"),
            "error: List not terminated correctly in read_devnode_list", 4},
        {"beyond_depth_limit", nested(65), kTooDeep.c_str(), 65 * 2},
        {"missing_end", bytes("02 01 07"), "error: MemoryStream: end of input", 3},
    };
    for (const EolCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(c.wire, [](be_stream *s) { return outcome(skip_to_eol(s)); });
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

// A hostile peer nests far deeper than any message; skipping must stop at the bound instead of
// recursing once per level.
TEST(TagsTest, HostileNestingFailsCleanly)
{
    const Bytes hostile = repeat(bytes("30 80"), 100000);
    {
        MemoryStream in(hostile);
        EXPECT_EQ(kTooDeep, outcome(skip_value(in.stream(), 0)));
        // Of the 200000 input bytes only the 65 headers up to the limit are read.
        EXPECT_EQ(65u * 2, in.consumed());
    }
    {
        MemoryStream in(hostile);
        EXPECT_EQ(kTooDeep, outcome(skip_to_eol(in.stream())));
    }
    {
        // Here the caller has read the outermost identifier, as when an unknown field is met in
        // the middle of parsing; the limit has to hold on that path too.
        MemoryStream in(bytes("A1 80") + hostile);
        int tag = 0;
        ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
        EXPECT_EQ(kTooDeep, outcome(skip_value(in.stream(), tag)));
    }
}

TEST(TagsTest, WriterStopsAtFirstFailedWrite)
{
    MemoryStream out;
    // Tag 1000 takes two write calls, 1F and then 7D. The first is let through and the second
    // refused, so exactly 1F remains.
    out.fail_writes_after(1);
    EXPECT_STREQ(MemoryStream::WRITE_LIMIT, write_tag(out.stream(), 1000));
    EXPECT_EQ(hex(bytes("1F")), hex(out.written()));
    MemoryStream seq;
    seq.fail_writes_after(0);
    EXPECT_STREQ(MemoryStream::WRITE_LIMIT, write_sequence_start(seq.stream()));
    // The refused call is counted as well, so 1 means that the length marker was not attempted
    // after the identifier failed.
    EXPECT_EQ(1, seq.writes());
}

} // namespace
