/*
 * Checks the generated message readers and writers for the whole catalogue, then a few messages
 * against exact bytes. Expanding the catalogue rows builds a table of functions, and the message
 * descriptors tell the helpers how to fill and compare records without knowing their types. The
 * table tests encode a filled record through the row's writer, then read it back, cut it short,
 * limit the output or put values outside the bounds. Records own their strings and big numbers and
 * release them on destruction, also after a failed read.
 */
#include "protocol/catalogue.h"

#include "codec/bignum_value.h"
#include "codec/tags.h"
#include "tests/support/bytes.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row per message, generated from the same rows as the catalogue, so that every message is
// exercised through its own generated reader and writer.
struct Row {
    const char *name;
    // The reader's function name as text, which its error messages are expected to contain.
    const char *reader;
    int tag;
    bool incomplete;
    // Zero for messages without fields, which have no record type.
    size_t record_size;
    // With tag 0 the reader takes the tag from the stream. Another value means that the caller has
    // already read it, so the stream stands at the length.
    const char *(*read)(be_stream *stream, void *record, int tag);
    const char *(*write)(be_stream *stream, const void *record);
};

// The rows here need just the name, tag and kind, so field entries expand to nothing. Field data
// comes from the descriptors at run time.
#define F_SINT(f, lo, hi)
#define F_UINT(f, lo, hi)
#define F_BOOL(f)
#define F_ENUM(f)
#define F_STR(f, max)
#define F_BIGNUM(f)
// The writer of a message without fields takes the stream alone, so the wrapper drops the record
// to fit the common signature.
#define MSG0(m, t, kind)                                                                         \
    {#m,                                                                                         \
     PROTOCOL_STRINGIFY(PROTOCOL_READER(m, kind)),                                               \
     t,                                                                                          \
     PROTOCOL_INCOMPLETE_##kind,                                                                 \
     0,                                                                                          \
     [](be_stream *s, void *r, int tag) { return PROTOCOL_READER(m, kind)(s, r, tag); },         \
     [](be_stream *s, const void *) { return PROTOCOL_WRITER(m, kind)(s); }},
// The wrappers cast the untyped record back to the message's own type, which lets one table hold
// readers and writers of different types. They capture nothing, as a lambda must to convert to a
// function pointer. The record passed in must really hold an m.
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
// The order is that of the included rows, and DescriptorsFollowTheRows compares it index by index
// with catalogue_messages.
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
    // Zeroed, so that releasing a record that was filled in part finds null pointers and not
    // garbage. It has to be at least as large and as strictly aligned as the largest message type.
    alignas(8) unsigned char bytes[256] = {};
    explicit Record(const message_desc *desc) : m(desc)
    {
    }
    ~Record()
    {
        message_free(m, bytes);
    }
    // A copy would hold the same pointers, and the two destructors would release them twice.
    Record(const Record &) = delete;
    // T must match the field's kind, as the bytes at its offset are taken as a T without a check.
    template <typename T> T &at(const field_desc &f)
    {
        return *reinterpret_cast<T *>(bytes + f.offset);
    }
};

// Makes a big number from its bytes; the caller has to free it or hand it to a Record.
bignum *number_from(const Bytes &magnitude)
{
    // The size is in units of 4 bytes and is rounded up: 140 bytes give 140 / 4 + 1 = 36, 5 bytes
    // give 2, and an empty magnitude still gives 1.
    bignum *n = bn_new_sized(0, magnitude.size() / 4 + 1);
    EXPECT_EQ(nullptr, bn_set_data(n, magnitude.data(), magnitude.size()));
    return n;
}

// Runs that go byte by byte (one byte per read, a cut or a write limit at every offset) fill
// strings up to this length only; upgrade_resp.data's 16 MiB bound is crossed whole, once.
constexpr size_t kByteByByteStrings = 4096;

// high: every value at its upper bound (strings at their length limit, or string_cap if that is
// shorter; enumerated values at the widest form); otherwise at the lower bound (empty strings,
// zero).
void fill(Record &r, bool high, size_t string_cap = SIZE_MAX)
{
    // The record must not be filled yet, since old strings and numbers would be overwritten
    // without being freed.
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
            r.at<int32_t>(f) = high ? -1 : 0;
            break;
        case FIELD_STRING:
            // The copy is made with strdup because it is released with free. Neighbouring fields
            // get different letters, 'a' for index 0 and 'b' for index 1, so swapped strings are
            // noticed. A limit of 1024 with a cap of 4096 gives 1024 characters, and a limit of 16
            // MiB gives 4096.
            r.at<char *>(f) = strdup(
                high ? std::string(std::min<size_t>(f.max, string_cap), 'a' + i % 26).c_str() : "");
            break;
        case FIELD_BIGNUM:
            // 140 bytes of FF are the largest number the writers can export, and an empty
            // magnitude is zero.
            r.at<bignum *>(f) = number_from(high ? repeat(bytes("FF"), 140) : Bytes{});
            break;
        }
    }
}

void expect_same(Record &a, Record &b)
{
    // Fields are compared one by one because strings and numbers sit behind pointers, which differ
    // between two equal records.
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
            // Even an empty string must come back as an allocated "" and not as null.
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

// Expects the write to succeed. A failure is recorded, and the bytes written up to then are
// returned.
Bytes encode(const Row &row, Record &r)
{
    MemoryStream out;
    EXPECT_EQ(nullptr, row.write(out.stream(), r.bytes));
    return out.written();
}

const message_desc *descriptor(const Row &row)
{
    // Finds the descriptor by name rather than by index, and gives null for a name the catalogue
    // lacks.
    for (size_t i = 0; i < catalogue_message_count; i++) {
        if (strcmp(catalogue_messages[i]->name, row.name) == 0)
            return catalogue_messages[i];
    }
    return nullptr;
}

TEST(CatalogueTest, DescriptorsFollowTheRows)
{
    // The counts are checked first, since the loop uses one index for both arrays.
    ASSERT_EQ(std::size(kRows), catalogue_message_count);
    for (size_t i = 0; i < catalogue_message_count; i++) {
        SCOPED_TRACE(kRows[i].name);
        const message_desc *m = catalogue_messages[i];
        EXPECT_STREQ(kRows[i].name, m->name);
        EXPECT_STREQ(kRows[i].reader, m->reader);
        EXPECT_EQ(std::string("Definite length read in ") + kRows[i].reader, m->definite_text);
        EXPECT_EQ(kRows[i].tag, m->tag);
        EXPECT_EQ(kRows[i].incomplete, m->incomplete);
        // The suffix in the reader's name and the flag must agree, because callers rely on them to
        // know who handles the end marker.
        EXPECT_EQ(kRows[i].incomplete,
                  std::string(m->reader).find("_incomplete") != std::string::npos);
        // Four bytes are the smallest field type used here, so this catches an offset that lies
        // outside the record.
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
                // Whole delivery runs strings up to their real limit, while delivery by single
                // bytes uses the shorter cap to keep the run short.
                fill(sent, high, delivery == MemoryStream::WHOLE ? SIZE_MAX : kByteByByteStrings);
                Bytes wire = encode(row, sent);
                ASSERT_GE(wire.size(), 2u);
                // Tags above 247 take a second byte, which moves the length from index 1 to index
                // 2. The value 0x80 marks an indefinite length, one that is closed by an end
                // marker.
                EXPECT_EQ(0x80, wire[1 + (row.tag > 247)]);
                if (!row.incomplete) {
                    EXPECT_EQ(bytes("00 00"), Bytes(wire.end() - 2, wire.end()));
                }
                // The two added zeros must stay unread. After a complete message they are surplus,
                // and after an incomplete one they are the end marker left for the caller.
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
// An incomplete reader stops after its fields and leaves them to its caller, who skips them.
TEST(CatalogueTest, ReadersTolerateTrailingValues)
{
    // An integer, then a list that holds a string and an empty nested value. The nesting matters:
    // a reader that took the first 00 00 for its own end would stop too early.
    const Bytes extra = bytes("02 01 05 30 80 04 01 41 A1 80 00 00 00 00");
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        const message_desc *m = descriptor(row);
        Record sent(m);
        fill(sent, true, kByteByByteStrings);
        Bytes wire = encode(row, sent);
        // Taking off the end marker puts the extra values inside the message. The 00 00 added
        // below closes it again, and the FF after that must be left over.
        if (!row.incomplete)
            wire.resize(wire.size() - 2);
        MemoryStream in(wire + extra + bytes("00 00 FF"));
        Record got(m);
        EXPECT_EQ(nullptr, row.read(in.stream(), got.bytes, 0));
        expect_same(sent, got);
        if (row.incomplete) {
            EXPECT_EQ(wire.size(), in.consumed());
            // The caller's part: this skips the extra values and the end marker, which leaves the
            // FF here too.
            EXPECT_EQ(nullptr, skip_to_eol(in.stream()));
        }
        EXPECT_EQ(1u, in.remaining());
    }
}

TEST(CatalogueTest, EveryReaderChecksTagAndLength)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        const message_desc *m = descriptor(row);
        // Picks a tag that is wrong for this row: 19, or 27 where 19 is the right one.
        int other = row.tag == 19 ? 27 : 19;
        Record got(m);
        MemoryStream untouched(bytes("62 80 00 00"));
        EXPECT_EQ("Wrong tag (" + std::to_string(other) + ") encountered in " + row.reader,
                  row.read(untouched.stream(), got.bytes, other));
        // A tag handed in is judged by itself, so a wrong one fails before a byte is taken.
        EXPECT_EQ(0u, untouched.consumed());

        Record sent(m);
        fill(sent, false);
        Bytes wire = encode(row, sent);
        size_t length_at = 1 + (row.tag > 247);
        Bytes definite = wire;
        // 0x02 in place of 0x80 announces a definite length of two bytes, a form these readers
        // refuse.
        definite[length_at] = 0x02;
        MemoryStream in(definite);
        EXPECT_STREQ(m->definite_text, row.read(in.stream(), got.bytes, 0));
        // This input starts at the length and the tag is passed in, so the length check is covered
        // on both ways into the reader.
        MemoryStream given(Bytes(definite.begin() + length_at, definite.end()));
        EXPECT_STREQ(m->definite_text, row.read(given.stream(), got.bytes, row.tag));
        // 85 announces five length bytes, and none follow. The range error instead of an end of
        // input shows that the count is refused before they are read.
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
        fill(sent, true, kByteByByteStrings);
        Bytes wire = encode(row, sent);
        // Runs from empty input to one byte short of the message. The full length is left out
        // because it would succeed.
        for (size_t cut = 0; cut < wire.size(); cut++) {
            SCOPED_TRACE(std::string(row.name) + " cut at " + std::to_string(cut));
            MemoryStream in(Bytes(wire.begin(), wire.begin() + cut));
            // A new record for each cut, so that its destructor releases whatever was read before
            // the input ended.
            Record got(m);
            const char *e = row.read(in.stream(), got.bytes, 0);
            ASSERT_NE(nullptr, e);
            // Searches inside the text because a cut within a field puts the field's name in
            // front.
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
        fill(sent, true, kByteByByteStrings);
        Bytes wire = encode(row, sent);
        for (size_t limit = 0; limit < wire.size(); limit++) {
            SCOPED_TRACE(std::string(row.name) + " limit " + std::to_string(limit));
            MemoryStream out;
            // Any limit below the full size must make some write fail, from the first byte to the
            // last one of the end marker.
            out.fail_writes_after(limit);
            const char *e = row.write(out.stream(), sent.bytes);
            ASSERT_NE(nullptr, e);
            // The prefix is measured by what was written and not by limit, as a write that would
            // cross the limit need not be taken in part.
            EXPECT_EQ(Bytes(wire.begin(), wire.begin() + out.written().size()), out.written());
            std::string text = e;
            bool plain = text == MemoryStream::WRITE_LIMIT;
            bool in_field = false;
            for (size_t f = 0; f < m->field_count; f++) {
                // The bare text is for failures outside a field, such as in the tag or the end
                // marker. Inside a field it reads "message.field: " and then the transport's text.
                in_field |= text == std::string(m->name) + "." + m->fields[f].name + ": " +
                                        MemoryStream::WRITE_LIMIT;
            }
            EXPECT_TRUE(plain || in_field) << text;
        }
    }
}

// The descriptor of m with one field's bounds widened by one on both sides, to write what the
// real writer refuses.
struct Widened {
    // m.fields points into this object's own vector, so a copy of a Widened would still point at
    // the original's fields. The real descriptor stays unchanged.
    message_desc m;
    std::vector<field_desc> fields;
    Widened(const message_desc *real, size_t index)
        : m(*real), fields(real->fields, real->fields + real->field_count)
    {
        field_desc &f = fields[index];
        // A bound already at the end of the 32-bit range can't be widened. An integer field from 0
        // to 10, for example, becomes -1 to 11, and a string limit of 128 becomes 129.
        if (f.kind == FIELD_SINT && f.min > INT32_MIN)
            f.min--;
        if (f.kind == FIELD_STRING || f.max < INT32_MAX)
            f.max++;
        m.fields = fields.data();
    }
};

// Every bounded field: one past either end is refused by the writer and by the reader, each
// inside the field's format; for a string one byte over its limit, for an integer one past a
// bound narrower than 32 bits.
TEST(CatalogueTest, EveryFieldBoundHoldsBothWays)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        for (size_t i = 0; i < m->field_count; i++) {
            const field_desc &f = m->fields[i];
            const std::string format = std::string(m->name) + "." + f.name + ": ";
            // Holds up to two values for a signed integer and one length for a string. Other kinds
            // leave it empty, and the loop below then does nothing.
            std::vector<int64_t> outside;
            if (f.kind == FIELD_SINT) {
                if (f.min > INT32_MIN)
                    outside.push_back(f.min - 1);
                if (f.max < INT32_MAX)
                    outside.push_back(f.max + 1);
            } else if (f.kind == FIELD_STRING) {
                outside.push_back(f.max + 1);
            }
            for (int64_t value : outside) {
                SCOPED_TRACE(format + std::to_string(value));
                Record sent(m);
                fill(sent, false);
                const char *write_text = "data out of range in write_signed_int";
                const char *read_text = "data out of range in read_signed_int";
                if (f.kind == FIELD_STRING) {
                    // The record releases just the pointer it holds at the end, so the empty
                    // string from fill must be freed before it is replaced.
                    free(sent.at<char *>(f));
                    std::string over(static_cast<size_t>(value), 's');
                    sent.at<char *>(f) = strdup(over.c_str());
                    write_text = "data out of range in write_string";
                    read_text = "data out of range in read_string";
                } else {
                    sent.at<int32_t>(f) = static_cast<int32_t>(value);
                }
                MemoryStream out;
                EXPECT_EQ(format + write_text, row.write(out.stream(), sent.bytes));

                Widened wide(m, i);
                MemoryStream wire;
                // The widened descriptor lets the value onto the wire, so that the reader's own
                // check can be tested without the writer's getting in the way.
                ASSERT_EQ(nullptr, message_write(wire.stream(), &wide.m, sent.bytes));
                MemoryStream in(wire.written());
                Record got(m);
                EXPECT_EQ(format + read_text, row.read(in.stream(), got.bytes, 0));
            }
        }
    }
}

bool is_bignum(const field_desc &f)
{
    return f.kind == FIELD_BIGNUM;
}

// Writers export big numbers into 140 bytes: one limb more fails inside the field's format with
// nothing of the field written.
TEST(CatalogueTest, BigNumbersOver140BytesFailTheWriters)
{
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        for (size_t i = 0; i < m->field_count; i++) {
            const field_desc &f = m->fields[i];
            if (!is_bignum(f))
                continue;
            SCOPED_TRACE(std::string(m->name) + "." + f.name);
            Record sent(m);
            fill(sent, false);
            // Encoded before the number is replaced, as the reference for what must come out ahead
            // of the failing field.
            Bytes small = encode(row, sent);
            bn_free(sent.at<bignum *>(f));
            // 01 followed by 140 zero bytes makes 141 significant bytes, one more than the
            // writers' buffer takes.
            sent.at<bignum *>(f) = number_from(bytes("01") + Bytes(140, 0));
            MemoryStream out;
            EXPECT_EQ(std::string(m->name) + "." + f.name +
                          ": Buffer given to bn_get_data is too small",
                      row.write(out.stream(), sent.bytes));
            // Up to the field, the message is the one with zeros; the field's 02 00 is missing.
            ASSERT_LE(out.written().size() + 2, small.size());
            EXPECT_EQ(Bytes(small.begin(), small.begin() + out.written().size()), out.written());
            // The field's own tag is missing too, so the number is exported before anything of the
            // field goes out.
            EXPECT_EQ(bytes("02 00"), Bytes(small.begin() + out.written().size(),
                                           small.begin() + out.written().size() + 2));
        }
    }
}

// Readers take big numbers up to the codec's bound, far beyond what the writers produce.
TEST(CatalogueTest, ReadersAcceptBigNumbersUpToTheCodecBound)
{
    // How the writer encodes the number 5A 5A 5A 5A 5A: tag 02, length 5, then the bytes. The
    // other fields are at their lower bounds, so the search below finds this field.
    const Bytes marker = bytes("02 05 5A 5A 5A 5A 5A");
    Bytes longest = Bytes(BE_MAX_BIGNUM_BYTES, 0xA5);
    for (const Row &row : kRows) {
        const message_desc *m = descriptor(row);
        for (size_t i = 0; i < m->field_count; i++) {
            const field_desc &f = m->fields[i];
            if (!is_bignum(f))
                continue;
            SCOPED_TRACE(std::string(m->name) + "." + f.name);
            // Zeros everywhere but this field, which carries a marker to be replaced.
            Record sent(m);
            fill(sent, false);
            bn_free(sent.at<bignum *>(f));
            sent.at<bignum *>(f) = number_from(bytes("5A 5A 5A 5A 5A"));
            Bytes wire = encode(row, sent);
            auto at = std::search(wire.begin(), wire.end(), marker.begin(), marker.end());
            ASSERT_NE(wire.end(), at);
            // The bytes around the marker are kept, so a number of any length can be put in its
            // place without using the writer.
            Bytes before(wire.begin(), at);
            Bytes after(at + static_cast<long>(marker.size()), wire.end());

            // 83 announces three length bytes, and 01 00 00 is 65536, the largest size accepted.
            MemoryStream in(before + bytes("02 83 01 00 00") + longest + after);
            Record got(m);
            EXPECT_EQ(nullptr, row.read(in.stream(), got.bytes, 0));
            ASSERT_NE(nullptr, got.at<bignum *>(f));
            bignum *expected = number_from(longest);
            EXPECT_EQ(1, bn_equal(expected, got.at<bignum *>(f)));
            bn_free(expected);

            // The length is now 65537 and no number bytes are supplied, so the refusal has to come
            // from the length alone.
            MemoryStream over(before + bytes("02 83 01 00 01") + after);
            Record refused(m);
            EXPECT_EQ(std::string(m->name) + "." + f.name +
                          ": Big number longer than 65536 bytes in read_bignum",
                      row.read(over.stream(), refused.bytes, 0));
        }
    }
}

// Tags repeat across the catalogue: the caller, knowing where it is, picks the reader. The same
// bytes are an authentication message in one place and a configuration alternative in another.
TEST(CatalogueTest, SharedTagsAreToldApartByTheirCaller)
{
    std::vector<std::string> names;
    size_t list_elements = 0;
    for (const Row &row : kRows) {
        names.push_back(row.name);
        // Adds 1 for a row whose tag is that of a plain sequence and 0 for the others.
        list_elements += row.tag == BE_SEQUENCE;
    }
    std::sort(names.begin(), names.end());
    // Sorting puts equal names side by side, so finding no equal neighbours proves the names
    // unique. The lookup by name in descriptor needs this.
    EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));
    EXPECT_EQ(12u, list_elements);

    const Bytes wire = bytes("A0 80 00 00");
    MemoryStream auth(wire);
    EXPECT_EQ(nullptr, read_client_no_auth(auth.stream(), nullptr, 0));
    EXPECT_EQ(4u, auth.consumed());
    MemoryStream conf(wire);
    // The same four bytes, but this reader stops after tag and length and leaves the 00 00 to its
    // caller. Neither message has fields, so the record may be null.
    EXPECT_EQ(nullptr, read_continuous_conf_incomplete(conf.stream(), nullptr, 0));
    EXPECT_EQ(2u, conf.consumed());

    // Two list elements with the same first field, each read by its own reader.
    MemoryStream element(bytes("30 80 04 01 61 00 00"));
    // For a message with one string the record is the string pointer itself, and the test has to
    // free what the reader stored.
    action_conf id = nullptr;
    EXPECT_EQ(nullptr, read_action_conf(element.stream(), &id, 0));
    EXPECT_STREQ("a", id);
    free(id);
    MemoryStream group(bytes("30 80 04 01 62 00 00"));
    alert_group group_id = nullptr;
    EXPECT_EQ(nullptr, read_alert_group(group.stream(), &group_id, 0));
    EXPECT_STREQ("b", group_id);
    free(group_id);
}

TEST(CatalogueTest, WritesTheProbeRequest)
{
    MemoryStream out;
    // 515 is 0x0203, which gives the 02 02 02 03 near the start of the expected bytes.
    client_wants version = 515;
    char name[] = "db1";
    char domain[] = ".";
    // The null third string is written as an empty one, the 04 00 in the expected bytes.
    client_private_key key = {name, domain, nullptr, 1, 1, 1};
    EXPECT_EQ(nullptr, write_client_wants_incomplete(out.stream(), &version));
    EXPECT_EQ(nullptr, write_client_private_key(out.stream(), &key));
    // Closes the outer message that the incomplete writer left open. The 00 00 before it comes
    // from write_client_private_key, so the order of the three calls is the nesting on the wire.
    EXPECT_EQ(nullptr, write_end_of_contents(out.stream()));
    EXPECT_EQ(bytes("60 80 02 02 02 03 A1 80 04 03 64 62 31 04 01 2E 04 00 01 01 01 01 01 01"
                    "01 01 01 00 00 00 00"),
              out.written());
}

TEST(CatalogueTest, ReadsAServerOffer)
{
    MemoryStream in(bytes("61 80 02 02 02 03 A1 80 01 01 01 01 01 00 00 00 00 00"));
    int tag = 0;
    // Reads the tag first, as a caller does who has to choose a reader by it; 61 gives 11. The tag
    // must then be passed on, since it is no longer in the stream.
    ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
    EXPECT_EQ(11, tag);
    server_offers version = 0;
    EXPECT_EQ(nullptr, read_server_offers_incomplete(in.stream(), &version, tag));
    EXPECT_EQ(515, version);
    ASSERT_EQ(nullptr, read_tag(in.stream(), &tag));
    EXPECT_EQ(13, tag);
    // The start value of -1 would show a field that the reader left alone.
    server_private_key key = {-1, -1};
    EXPECT_EQ(nullptr, read_server_private_key(in.stream(), &key, tag));
    EXPECT_EQ(1, key.hasMasterKey);
    EXPECT_EQ(0, key.hasHallmark);
    // The inner reader took its own end marker, so what remains is the one of the outer message.
    EXPECT_EQ(nullptr, skip_to_eol(in.stream()));
    EXPECT_EQ(0u, in.remaining());
}

struct ReadCase {
    const char *name;
    // Zero makes the reader take the tag from the wire, and a nonzero tag means that the wire
    // starts at the length.
    int tag;
    const char *wire;
    // Null expects success.
    const char *error;
};

// Covers a stray 19 byte ahead of the tag, which is skipped, and wrong tags both given and read.
// In "field_missing" the end marker stands where the second boolean should be, so the error names
// that field. In "bad_end" the closing 00 is followed by 01, which is not a valid end marker.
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
    // The integer inside is a value this message does not define, and the reader drops it.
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
    // The wrong tag was handed in, so the 61 80 in the stream stays untouched.
    EXPECT_EQ(0u, unread.consumed());

    // 01 00 00 is 65536, which is outside the field's range.
    MemoryStream too_new(bytes("61 80 02 03 01 00 00"));
    EXPECT_STREQ("server_offers.version: data out of range in read_signed_int",
                 read_server_offers_incomplete(too_new.stream(), &version, 0));
    // The value is stored even though it is refused, so a record must not be used after its reader
    // has failed.
    EXPECT_EQ(65536, version);
}

TEST(CatalogueTest, OverlongStringsFailInTheirFieldFormat)
{
    // 82 announces two length bytes, and 04 01 is 1025.
    Bytes long_domain = bytes("04 82 04 01") + Bytes(1025, '.');
    MemoryStream in(bytes("A1 80 04 01 61") + long_domain);
    client_private_key key = {};
    EXPECT_STREQ("client_private_key.domain: data out of range in read_string",
                 read_client_private_key(in.stream(), &key, 0));
    // The name was read before the domain failed. It stays with the caller, who must free it even
    // though the call returned an error.
    ASSERT_NE(nullptr, key.name);
    EXPECT_STREQ("a", key.name);
    EXPECT_EQ(nullptr, key.domain);
    free(key.name);

    MemoryStream nack(bytes("63 80 04 82 04 01") + Bytes(1025, 'r'));
    // Starts as null so that the free below is valid even if the reader stored nothing.
    negotiate_nack reason = nullptr;
    EXPECT_STREQ("negotiate_nack.reason: data out of range in read_string",
                 read_negotiate_nack(nack.stream(), &reason, 0));
    free(reason);

    MemoryStream out;
    char name[] = "n";
    std::string id(129, 'i');
    // &id[0] gives the writable pointer the record needs, and id must outlive the write.
    client_private_key big = {name, nullptr, &id[0], 1, 1, 1};
    EXPECT_STREQ("client_private_key.id: data out of range in write_string",
                 write_client_private_key(out.stream(), &big));
    // The name "n" and the null domain, as 04 00, are out before the id fails. Its tag 04 is out
    // as well, so a string's length is checked after its tag is written, unlike a big number's.
    EXPECT_EQ(bytes("A1 80 04 01 6E 04 00 04"), out.written());
}

} // namespace
