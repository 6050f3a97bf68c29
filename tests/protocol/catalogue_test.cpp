#include "protocol/catalogue.h"

#include "codec/tags.h"
#include "tests/support/bytes.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row per message, generated from the same rows as the catalogue, so that every message is
// exercised through its own generated reader and writer.
struct Row {
    const char *name;
    const char *reader;
    int tag;
    bool incomplete;
    size_t record_size;
    const char *(*read)(be_stream *stream, void *record, int tag);
    const char *(*write)(be_stream *stream, const void *record);
};

#define F_SINT(f, lo, hi)
#define F_UINT(f, lo, hi)
#define F_BOOL(f)
#define F_ENUM(f)
#define F_STR(f, max)
#define F_BIGNUM(f)
#define MSG0(m, t, kind)                                                                         \
    {#m,                                                                                         \
     PROTOCOL_STRINGIFY(PROTOCOL_READER(m, kind)),                                               \
     t,                                                                                          \
     PROTOCOL_INCOMPLETE_##kind,                                                                 \
     0,                                                                                          \
     [](be_stream *s, void *r, int tag) { return PROTOCOL_READER(m, kind)(s, r, tag); },         \
     [](be_stream *s, const void *) { return PROTOCOL_WRITER(m, kind)(s); }},
#define TYPED_ROW(m, t, kind)                                                                    \
    {#m,                                                                                         \
     PROTOCOL_STRINGIFY(PROTOCOL_READER(m, kind)),                                               \
     t,                                                                                          \
     PROTOCOL_INCOMPLETE_##kind,                                                                 \
     sizeof(m),                                                                                  \
     [](be_stream *s, void *r, int tag) {                                                        \
         return PROTOCOL_READER(m, kind)(s, static_cast<m *>(r), tag);                           \
     },                                                                                          \
     [](be_stream *s, const void *r) {                                                           \
         return PROTOCOL_WRITER(m, kind)(s, static_cast<const m *>(r));                          \
     }},
#define MSG1(m, t, kind, field) TYPED_ROW(m, t, kind)
#define MSG(m, t, kind, fields) TYPED_ROW(m, t, kind)
const Row kRows[] = {
#include "protocol/catalogue_rows.def"
};
#undef MSG
#undef MSG1
#undef TYPED_ROW
#undef MSG0
#undef F_BIGNUM
#undef F_STR
#undef F_ENUM
#undef F_BOOL
#undef F_UINT
#undef F_SINT

// A record of any message, filled from its descriptor and released with message_free.
struct Record {
    const message_desc *m;
    alignas(8) unsigned char bytes[256] = {};
    explicit Record(const message_desc *desc) : m(desc)
    {
    }
    ~Record()
    {
        message_free(m, bytes);
    }
    Record(const Record &) = delete;
    template <typename T> T &at(const field_desc &f)
    {
        return *reinterpret_cast<T *>(bytes + f.offset);
    }
};

bignum *number_from(const Bytes &magnitude)
{
    bignum *n = bn_new_sized(0, magnitude.size() / 4 + 1);
    EXPECT_EQ(nullptr, bn_set_data(n, magnitude.data(), magnitude.size()));
    return n;
}

// high: every value at its upper bound (strings at their length limit); otherwise at the lower
// bound (empty strings, zero).
void fill(Record &r, bool high)
{
    for (size_t i = 0; i < r.m->field_count; i++) {
        const field_desc &f = r.m->fields[i];
        switch (f.kind) {
        case FIELD_SINT:
            r.at<int32_t>(f) = static_cast<int32_t>(high ? f.max : f.min);
            break;
        case FIELD_UINT:
            r.at<uint32_t>(f) = static_cast<uint32_t>(high ? f.max : f.min);
            break;
        case FIELD_BOOL:
            r.at<int32_t>(f) = high ? 1 : 0;
            break;
        case FIELD_ENUM:
            r.at<int32_t>(f) = high ? 0x7FFFFFFF : 0;
            break;
        case FIELD_STRING:
            r.at<char *>(f) = strdup(high ? std::string(f.max, 'a' + i % 26).c_str() : "");
            break;
        case FIELD_BIGNUM:
            r.at<bignum *>(f) = number_from(high ? repeat(bytes("FF"), 140) : Bytes{});
            break;
        }
    }
}

void expect_same(Record &a, Record &b)
{
    for (size_t i = 0; i < a.m->field_count; i++) {
        const field_desc &f = a.m->fields[i];
        SCOPED_TRACE(f.name);
        switch (f.kind) {
        case FIELD_SINT:
        case FIELD_BOOL:
        case FIELD_ENUM:
            EXPECT_EQ(a.at<int32_t>(f), b.at<int32_t>(f));
            break;
        case FIELD_UINT:
            EXPECT_EQ(a.at<uint32_t>(f), b.at<uint32_t>(f));
            break;
        case FIELD_STRING:
            ASSERT_NE(nullptr, b.at<char *>(f));
            EXPECT_STREQ(a.at<char *>(f), b.at<char *>(f));
            break;
        case FIELD_BIGNUM:
            ASSERT_NE(nullptr, b.at<bignum *>(f));
            EXPECT_EQ(1, bn_equal(a.at<bignum *>(f), b.at<bignum *>(f)));
            break;
        }
    }
}

Bytes encode(const Row &row, Record &r)
{
    MemoryStream out;
    EXPECT_EQ(nullptr, row.write(out.stream(), r.bytes));
    return out.written();
}

const message_desc *descriptor(const Row &row)
{
    for (size_t i = 0; i < catalogue_message_count; i++) {
        if (strcmp(catalogue_messages[i]->name, row.name) == 0)
            return catalogue_messages[i];
    }
    return nullptr;
}

TEST(CatalogueTest, DescriptorsFollowTheRows)
{
    ASSERT_EQ(std::size(kRows), catalogue_message_count);
    for (size_t i = 0; i < catalogue_message_count; i++) {
        SCOPED_TRACE(kRows[i].name);
        const message_desc *m = catalogue_messages[i];
        EXPECT_STREQ(kRows[i].name, m->name);
        EXPECT_STREQ(kRows[i].reader, m->reader);
        EXPECT_EQ(std::string("Definite length read in ") + kRows[i].reader, m->definite_text);
        EXPECT_EQ(kRows[i].tag, m->tag);
        EXPECT_EQ(kRows[i].incomplete, m->incomplete);
        EXPECT_EQ(kRows[i].incomplete,
                  std::string(m->reader).find("_incomplete") != std::string::npos);
        for (size_t f = 0; f < m->field_count; f++)
            EXPECT_LE(m->fields[f].offset + sizeof(int32_t), kRows[i].record_size);
    }
}

// Every message written from a record and read back, whole and one byte per read, at both ends of
// every field's range; the reader consumes exactly the message (an incomplete one stops after its
// last field, before the end marker its caller writes).
TEST(CatalogueTest, EveryMessageRoundTrips)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        ASSERT_NE(nullptr, m);
        for (bool high : {false, true}) {
            for (MemoryStream::Delivery delivery : {MemoryStream::WHOLE, MemoryStream::ONE_BYTE}) {
                SCOPED_TRACE(std::string(row.name) + (high ? " high" : " low") +
                             (delivery == MemoryStream::WHOLE ? " whole" : " one byte"));
                Record sent(m);
                fill(sent, high);
                Bytes wire = encode(row, sent);
                ASSERT_GE(wire.size(), 2u);
                EXPECT_EQ(0x80, wire[1 + (row.tag > 247)]);
                if (!row.incomplete) {
                    EXPECT_EQ(bytes("00 00"), Bytes(wire.end() - 2, wire.end()));
                }
                MemoryStream in(wire + bytes("00 00"), delivery);
                Record got(m);
                EXPECT_EQ(nullptr, row.read(in.stream(), got.bytes, 0));
                expect_same(sent, got);
                EXPECT_EQ(2u, in.remaining());
            }
        }
    }
}

// A complete reader drops values it does not know, nested ones included, up to its end marker.
TEST(CatalogueTest, CompleteReadersSkipTrailingValues)
{
    for (const Row &row : kRows) {
        if (row.incomplete)
            continue;
        SCOPED_TRACE(row.name);
        const message_desc *m = descriptor(row);
        Record sent(m);
        fill(sent, false);
        Bytes wire = encode(row, sent);
        wire.resize(wire.size() - 2);
        wire = wire + bytes("02 01 05 30 80 04 01 41 A1 80 00 00 00 00 00 00");
        MemoryStream in(wire + bytes("FF"));
        Record got(m);
        EXPECT_EQ(nullptr, row.read(in.stream(), got.bytes, 0));
        EXPECT_EQ(1u, in.remaining());
    }
}

TEST(CatalogueTest, EveryReaderChecksTagAndLength)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        const message_desc *m = descriptor(row);
        int other = row.tag == 19 ? 27 : 19;
        Record got(m);
        MemoryStream untouched(bytes("62 80 00 00"));
        EXPECT_EQ("Wrong tag (" + std::to_string(other) + ") encountered in " + row.reader,
                  row.read(untouched.stream(), got.bytes, other));
        EXPECT_EQ(0u, untouched.consumed());

        Record sent(m);
        fill(sent, false);
        Bytes wire = encode(row, sent);
        size_t length_at = 1 + (row.tag > 247);
        Bytes definite = wire;
        definite[length_at] = 0x02;
        MemoryStream in(definite);
        EXPECT_STREQ(m->definite_text, row.read(in.stream(), got.bytes, 0));
        MemoryStream given(Bytes(definite.begin() + length_at, definite.end()));
        EXPECT_STREQ(m->definite_text, row.read(given.stream(), got.bytes, row.tag));
        MemoryStream long_length(Bytes(wire.begin(), wire.begin() + length_at) + bytes("85"));
        EXPECT_STREQ("data out of range in read_length",
                     row.read(long_length.stream(), got.bytes, 0));
    }
}

// Input cut anywhere inside a message fails cleanly, whatever was stored stays the caller's.
TEST(CatalogueTest, EveryReaderFailsOnShortInput)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        Record sent(m);
        fill(sent, true);
        Bytes wire = encode(row, sent);
        for (size_t cut = 0; cut < wire.size(); cut++) {
            SCOPED_TRACE(std::string(row.name) + " cut at " + std::to_string(cut));
            MemoryStream in(Bytes(wire.begin(), wire.begin() + cut));
            Record got(m);
            const char *e = row.read(in.stream(), got.bytes, 0);
            ASSERT_NE(nullptr, e);
            EXPECT_NE(nullptr, strstr(e, MemoryStream::END_OF_INPUT));
        }
    }
}

// A failing transport stops the writer; what it wrote is a prefix of the message and the text is
// the transport's, wrapped in a field format when a field was being written.
TEST(CatalogueTest, EveryWriterStopsAtAFailedWrite)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        Record sent(m);
        fill(sent, true);
        Bytes wire = encode(row, sent);
        for (size_t limit = 0; limit < wire.size(); limit++) {
            SCOPED_TRACE(std::string(row.name) + " limit " + std::to_string(limit));
            MemoryStream out;
            out.fail_writes_after(limit);
            const char *e = row.write(out.stream(), sent.bytes);
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(Bytes(wire.begin(), wire.begin() + out.written().size()), out.written());
            std::string text = e;
            bool plain = text == MemoryStream::WRITE_LIMIT;
            bool in_field = false;
            for (size_t f = 0; f < m->field_count; f++) {
                in_field |= text == std::string(m->name) + "." + m->fields[f].name + ": " +
                                        MemoryStream::WRITE_LIMIT;
            }
            EXPECT_TRUE(plain || in_field) << text;
        }
    }
}

// Values beyond a field's bounds are refused by the writer inside the field's format.
TEST(CatalogueTest, EveryWriterEnforcesFieldBounds)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        for (size_t i = 0; i < m->field_count; i++) {
            const field_desc &f = m->fields[i];
            Record sent(m);
            fill(sent, false);
            std::string expected;
            if (f.kind == FIELD_SINT && f.max < INT32_MAX) {
                sent.at<int32_t>(f) = static_cast<int32_t>(f.max + 1);
                expected = "data out of range in write_signed_int";
            } else if (f.kind == FIELD_SINT && f.min > INT32_MIN) {
                sent.at<int32_t>(f) = static_cast<int32_t>(f.min - 1);
                expected = "data out of range in write_signed_int";
            } else if (f.kind == FIELD_STRING) {
                free(sent.at<char *>(f));
                sent.at<char *>(f) = strdup(std::string(f.max + 1, 's').c_str());
                expected = "data out of range in write_string";
            } else {
                continue;
            }
            SCOPED_TRACE(std::string(m->name) + "." + f.name);
            MemoryStream out;
            EXPECT_EQ(std::string(m->name) + "." + f.name + ": " + expected,
                      row.write(out.stream(), sent.bytes));
        }
    }
}

TEST(CatalogueTest, WritesTheProbeRequest)
{
    MemoryStream out;
    client_wants version = 515;
    char name[] = "db1";
    char domain[] = ".";
    client_private_key key = {name, domain, nullptr, 1, 1, 1};
    EXPECT_EQ(nullptr, write_client_wants_incomplete(out.stream(), &version));
    EXPECT_EQ(nullptr, write_client_private_key(out.stream(), &key));
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream()));
    EXPECT_EQ(bytes("60 80 02 02 02 03 A1 80 04 03 64 62 31 04 01 2E 04 00 01 01 01 01 01 01"
                    "01 01 01 00 00 00 00"),
              out.written());
}

TEST(CatalogueTest, ReadsAServerOffer)
{
    MemoryStream in(bytes("61 80 02 02 02 03 A1 80 01 01 01 01 01 00 00 00 00 00"));
    int tag = 0;
    ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
    EXPECT_EQ(11, tag);
    server_offers version = 0;
    EXPECT_EQ(nullptr, read_server_offers_incomplete(in.stream(), &version, tag));
    EXPECT_EQ(515, version);
    ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
    EXPECT_EQ(13, tag);
    server_private_key key = {-1, -1};
    EXPECT_EQ(nullptr, read_server_private_key(in.stream(), &key, tag));
    EXPECT_EQ(1, key.hasMasterKey);
    EXPECT_EQ(0, key.hasHallmark);
    EXPECT_EQ(nullptr, skip_to_eol(in.stream()));
    EXPECT_EQ(0u, in.remaining());
}

struct ReadCase {
    const char *name;
    int tag;
    const char *wire;
    const char *error;
};

const ReadCase kServerPrivateKey[] = {
    {"plain", 0, "A1 80 01 01 01 01 01 00 00 00", nullptr},
    {"filler_first", 0, "19 A1 80 01 01 01 01 01 01 00 00", nullptr},
    {"tag_given", 13, "80 01 01 01 01 01 00 00 00", nullptr},
    {"wrong_tag", 19, "", "Wrong tag (19) encountered in read_server_private_key"},
    {"wrong_tag_read", 0, "A0 80 00 00", "Wrong tag (5) encountered in read_server_private_key"},
    {"field_missing", 0, "A1 80 01 01 01 00 00",
     "server_private_key.hasHallmark: Wrong tag, expected BE_BOOLEAN"},
    {"field_of_other_type", 0, "A1 80 02 01 01 01 01 01 00 00",
     "server_private_key.hasMasterKey: Wrong tag, expected BE_BOOLEAN"},
    {"bad_end", 0, "A1 80 01 01 01 01 01 00 00 01 00",
     "List not terminated correctly in skip_to_eol"},
};

TEST(CatalogueTest, ReadsServerPrivateKeyTable)
{
    for (const ReadCase &c : kServerPrivateKey) {
        SCOPED_TRACE(c.name);
        MemoryStream in(bytes(c.wire));
        server_private_key key = {};
        const char *e = read_server_private_key(in.stream(), &key, c.tag);
        if (c.error)
            EXPECT_STREQ(c.error, e);
        else
            EXPECT_EQ(nullptr, e);
    }
}

TEST(CatalogueTest, NegotiationEdgeCases)
{
    MemoryStream ack(bytes("62 80 02 01 05 00 00"));
    EXPECT_EQ(nullptr, read_negotiate_ack(ack.stream(), nullptr, 0));
    EXPECT_EQ(0u, ack.remaining());

    MemoryStream definite(bytes("61 05 02 02 02 03"));
    server_offers version = 0;
    EXPECT_STREQ("Definite length read in read_server_offers_incomplete",
                 read_server_offers_incomplete(definite.stream(), &version, 0));

    MemoryStream unread(bytes("61 80"));
    client_wants wants = 0;
    EXPECT_STREQ("Wrong tag (11) encountered in read_client_wants_incomplete",
                 read_client_wants_incomplete(unread.stream(), &wants, 11));
    EXPECT_EQ(0u, unread.consumed());

    MemoryStream too_new(bytes("61 80 02 03 01 00 00"));
    EXPECT_STREQ("server_offers.version: data out of range in read_signed_int",
                 read_server_offers_incomplete(too_new.stream(), &version, 0));
    EXPECT_EQ(65536, version);
}

TEST(CatalogueTest, OverlongStringsFailInTheirFieldFormat)
{
    Bytes long_domain = bytes("04 82 04 01") + Bytes(1025, '.');
    MemoryStream in(bytes("A1 80 04 01 61") + long_domain);
    client_private_key key = {};
    EXPECT_STREQ("client_private_key.domain: data out of range in read_string",
                 read_client_private_key(in.stream(), &key, 0));
    ASSERT_NE(nullptr, key.name);
    EXPECT_STREQ("a", key.name);
    EXPECT_EQ(nullptr, key.domain);
    free(key.name);

    MemoryStream nack(bytes("63 80 04 82 04 01") + Bytes(1025, 'r'));
    negotiate_nack reason = nullptr;
    EXPECT_STREQ("negotiate_nack.reason: data out of range in read_string",
                 read_negotiate_nack(nack.stream(), &reason, 0));
    free(reason);

    MemoryStream out;
    char name[] = "n";
    std::string id(129, 'i');
    client_private_key big = {name, nullptr, &id[0], 1, 1, 1};
    EXPECT_STREQ("client_private_key.id: data out of range in write_string",
                 write_client_private_key(out.stream(), &big));
    EXPECT_EQ(bytes("A1 80 04 01 6E 04 00 04"), out.written());
}

} // namespace
