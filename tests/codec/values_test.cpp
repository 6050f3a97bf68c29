/*
 * Checks the writers and readers of single values: null, signed and unsigned integers, booleans,
 * strings and enumerated values. Writer rows go through check_writes, which compares bytes, error
 * and number of write calls; reader rows go through check_reads, which compares outcome and bytes
 * consumed. The small factories build a reader for a given range and tag, where tag 0 lets the
 * reader fetch the identifier and another value says that it has already been taken. Separate
 * checks cover what a failed read leaves in the caller's variable and who frees a string.
 */
#include "codec/values.h"

#include "codec/tags.h"
#include "tests/support/codec_runs.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct WriteCase {
    const char *name;
    WriterCall write;
    const char *wire;      // what the writer leaves, also on failure
    const char *error;     // null for success
    int writes;            // the writer's write calls
};

void check_writes(const WriteCase *cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const WriteCase &c = cases[i];
        SCOPED_TRACE(c.name);
        MemoryStream out;
        const char *e = c.write(out.stream());
        // A null error is turned into an empty string first, because a std::string must not be
        // built from a null pointer.
        EXPECT_EQ(c.error ? std::string(c.error) : "", e ? std::string(e) : "");
        // Compared for failing rows too, which pins down how much had gone out before the error.
        EXPECT_EQ(hex(bytes(c.wire)), hex(out.written()));
        EXPECT_EQ(c.writes, out.writes());
        // Only successful writers go on to run_writer.
        if (!c.error) {
            WriterRuns w = run_writer(c.write);
            EXPECT_EQ("", w.problems);
        }
    }
}

struct ReadCase {
    const char *name;
    ReaderCall read;
    Bytes wire;
    std::string outcome;
    size_t consumed;
};

void check_reads(const std::vector<ReadCase> &cases)
{
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(c.wire, c.read);
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

// Builds a reader for one range. The lambda outlives this call, so it captures the arguments by
// copy. The odd start value would show in an "ok" outcome if nothing had been stored; on failure
// the outcome holds just the error text.
ReaderCall signed_reader(int32_t min, int32_t max, int tag = 0)
{
    return [=](be_stream *s) {
        int32_t value = -7777;
        const char *e = read_signed_int(s, min, max, &value, tag);
        return outcome(e, std::to_string(value));
    };
}

ReaderCall unsigned_reader(uint32_t min, uint32_t max, int tag = 0)
{
    return [=](be_stream *s) {
        uint32_t value = 7777;
        const char *e = read_unsigned_int(s, min, max, &value, tag);
        return outcome(e, std::to_string(value));
    };
}

// At namespace scope, so the lambdas in the tables can use them without a capture.
const int32_t kMin = INT32_MIN;
const int32_t kMax = INT32_MAX;

TEST(ValuesTest, NullForms)
{
    // Two calls, one for the identifier and one for the zero length; there is no third for
    // contents.
    const WriteCase writes[] = {
        {"null", [](be_stream *s) { return write_null(s); }, "05 00", nullptr, 2},
    };
    check_writes(writes, std::size(writes));
    ReaderCall null_reader = [](be_stream *s) { return outcome(read_null(s, 0)); };
    // A null must have length zero. Anything else is refused once the length is read, so in the
    // data row the content byte is left in the stream and consumed is 2. With the tag given, the
    // input is the length alone.
    check_reads({
        {"null", null_reader, bytes("05 00"), "ok: ", 2},
        {"filler_first", null_reader, bytes("19 05 00"), "ok: ", 3},
        {"tag_given", [](be_stream *s) { return outcome(read_null(s, BE_NULL)); }, bytes("00"),
            "ok: ", 1},
        {"wrong_tag", null_reader, bytes("02 00"), "error: Wrong tag, expected BE_NULL", 1},
        {"data", null_reader, bytes("05 01 00"),
            "error: Null object contains data of non-zero length", 2},
        {"indefinite", null_reader, bytes("05 80"),
            "error: Null object contains data of non-zero length", 2},
        {"bad_length", null_reader, bytes("05 85"), "error: data out of range in read_length", 2},
    });
}

TEST(ValuesTest, SignedIntegerWrites)
{
    // Contents are big-endian two's complement in as few bytes as keep the sign. 128 needs 00 80
    // because a lone 80 means -128, and -129 needs FF 7F because a lone 7F means 127. Zero has no
    // content bytes at all, yet still makes the third write call, with length 0. The range is
    // checked before anything goes out, so a refused value leaves no bytes and makes no calls.
    const WriteCase writes[] = {
        {"zero", [](be_stream *s) { return write_signed_int(s, kMin, kMax, 0); }, "02 00",
            nullptr, 3},
        {"minus_one", [](be_stream *s) { return write_signed_int(s, kMin, kMax, -1); },
            "02 01 FF", nullptr, 3},
        {"127", [](be_stream *s) { return write_signed_int(s, kMin, kMax, 127); }, "02 01 7F",
            nullptr, 3},
        {"128", [](be_stream *s) { return write_signed_int(s, kMin, kMax, 128); },
            "02 02 00 80", nullptr, 3},
        {"minus_128", [](be_stream *s) { return write_signed_int(s, kMin, kMax, -128); },
            "02 01 80", nullptr, 3},
        {"minus_129", [](be_stream *s) { return write_signed_int(s, kMin, kMax, -129); },
            "02 02 FF 7F", nullptr, 3},
        {"515", [](be_stream *s) { return write_signed_int(s, 0, 65535, 515); }, "02 02 02 03",
            nullptr, 3},
        {"32768", [](be_stream *s) { return write_signed_int(s, kMin, kMax, 32768); },
            "02 03 00 80 00", nullptr, 3},
        {"minus_8388609", [](be_stream *s) { return write_signed_int(s, kMin, kMax, -8388609); },
            "02 04 FF 7F FF FF", nullptr, 3},
        {"max", [](be_stream *s) { return write_signed_int(s, kMin, kMax, kMax); },
            "02 04 7F FF FF FF", nullptr, 3},
        {"min", [](be_stream *s) { return write_signed_int(s, kMin, kMax, kMin); },
            "02 04 80 00 00 00", nullptr, 3},
        {"below_range", [](be_stream *s) { return write_signed_int(s, 0, 65535, -1); }, "",
            "data out of range in write_signed_int", 0},
        {"above_range", [](be_stream *s) { return write_signed_int(s, 0, 65535, 65536); }, "",
            "data out of range in write_signed_int", 0},
    };
    check_writes(writes, std::size(writes));
}

TEST(ValuesTest, SignedIntegerReads)
{
    const std::string range = "error: data out of range in read_signed_int";
    // The consumed count shows which check failed. A length over four or an indefinite one is
    // refused after the header, so 2. A value outside the range is refused only after its contents
    // are read, so 02 03 01 00 00 takes all 5. A wrong tag costs the one identifier byte, and a
    // wrong tag passed in costs nothing. Padding such as 00 05 for 5 is accepted.
    check_reads({
        {"zero", signed_reader(kMin, kMax), bytes("02 00"), "ok: 0", 2},
        {"minus_one", signed_reader(kMin, kMax), bytes("02 01 FF"), "ok: -1", 3},
        {"128", signed_reader(kMin, kMax), bytes("02 02 00 80"), "ok: 128", 4},
        {"minus_129", signed_reader(kMin, kMax), bytes("02 02 FF 7F"), "ok: -129", 4},
        {"min", signed_reader(kMin, kMax), bytes("02 04 80 00 00 00"), "ok: -2147483648", 6},
        {"max", signed_reader(kMin, kMax), bytes("02 04 7F FF FF FF"), "ok: 2147483647", 6},
        {"non_minimal_accepted", signed_reader(kMin, kMax), bytes("02 02 00 05"), "ok: 5", 4},
        {"long_length_form", signed_reader(kMin, kMax), bytes("02 81 01 05"), "ok: 5", 4},
        {"tag_given", signed_reader(kMin, kMax, BE_INTEGER), bytes("01 09"), "ok: 9", 2},
        {"fillers", signed_reader(kMin, kMax), bytes("19 19 02 01 09"), "ok: 9", 5},
        {"at_bounds", signed_reader(-5, 5), bytes("02 01 FB"), "ok: -5", 3},
        // The value is stored before the range check fails.
        {"above_bounds", signed_reader(0, 65535), bytes("02 03 01 00 00"), range + "", 5},
        {"below_bounds", signed_reader(0, 65535), bytes("02 01 FF"), range, 3},
        {"five_bytes", signed_reader(kMin, kMax), bytes("02 05 00 FF FF FF FF"), range, 2},
        {"indefinite", signed_reader(kMin, kMax), bytes("02 80"), range, 2},
        {"wrong_tag", signed_reader(kMin, kMax), bytes("0A 01 01"),
            "error: Wrong tag, expected BE_INTEGER", 1},
        {"wrong_tag_given", signed_reader(kMin, kMax, BE_ENUMERATED), bytes("01 01"),
            "error: Wrong tag, expected BE_INTEGER", 0},
        {"bad_length", signed_reader(kMin, kMax), bytes("02 85"),
            "error: data out of range in read_length", 2},
    });
    // Outcomes hide the value on failure, so this looks at the variable itself: 01 00 00 is 65536,
    // one above the maximum, and it is stored although the call fails.
    MemoryStream in(bytes("02 03 01 00 00"));
    int32_t value = 0;
    EXPECT_STREQ("data out of range in read_signed_int",
        read_signed_int(in.stream(), 0, 65535, &value, 0));
    EXPECT_EQ(65536, value);
}

TEST(ValuesTest, UnsignedIntegerWritesAndReads)
{
    const uint32_t top = UINT32_MAX;
    // The contents are signed on the wire, so a value with its top bit set gets a zero byte in
    // front: 128 becomes 00 80, and from 2147483648 up that makes five bytes. 2147483647 would
    // still fit in four.
    const WriteCase writes[] = {
        {"zero", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 0); }, "02 00",
            nullptr, 3},
        {"127", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 127); }, "02 01 7F",
            nullptr, 3},
        {"128", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 128); }, "02 02 00 80",
            nullptr, 3},
        {"32768", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 32768); },
            "02 03 00 80 00", nullptr, 3},
        {"8388608", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 8388608); },
            "02 04 00 80 00 00", nullptr, 3},
        {"2147483648", [=](be_stream *s) { return write_unsigned_int(s, 0, top, 0x80000000); },
            "02 05 00 80 00 00 00", nullptr, 3},
        {"max", [=](be_stream *s) { return write_unsigned_int(s, 0, top, top); },
            "02 05 00 FF FF FF FF", nullptr, 3},
        {"out_of_range", [=](be_stream *s) { return write_unsigned_int(s, 10, 20, 21); }, "",
            "data out of range in write_unsigned_int", 0},
        {"below_range_unsigned", [=](be_stream *s) { return write_unsigned_int(s, 10, 20, 9); },
            "", "data out of range in write_unsigned_int", 0},
    };
    check_writes(writes, std::size(writes));

    const std::string range = "error: data out of range in read_unsigned_int";
    // Five content bytes are allowed only with a leading zero. 01 00 00 00 00 would be 2^32, and
    // it is refused after the contents are read, so 7 bytes are gone; six bytes are refused from
    // the length, after 2. A first byte of 80 means a negative number, which is out of range for
    // an unsigned value. In the bounded rows, 09 and 15 (21) lie just outside 10 to 20.
    check_reads({
        {"zero", unsigned_reader(0, top), bytes("02 00"), "ok: 0", 2},
        {"max", unsigned_reader(0, top), bytes("02 05 00 FF FF FF FF"), "ok: 4294967295", 7},
        {"128", unsigned_reader(0, top), bytes("02 02 00 80"), "ok: 128", 4},
        {"four_bytes", unsigned_reader(0, top), bytes("02 04 7F FF FF FF"), "ok: 2147483647", 6},
        {"tag_given", unsigned_reader(0, top, BE_INTEGER), bytes("01 05"), "ok: 5", 2},
        {"negative", unsigned_reader(0, top), bytes("02 01 80"), range, 3},
        {"five_without_zero", unsigned_reader(0, top), bytes("02 05 01 00 00 00 00"), range, 7},
        {"six_bytes", unsigned_reader(0, top), bytes("02 06 00 00 00 00 00 01"), range, 2},
        {"indefinite", unsigned_reader(0, top), bytes("02 80"), range, 2},
        {"below_min", unsigned_reader(10, 20), bytes("02 01 09"), range, 3},
        {"above_max", unsigned_reader(10, 20), bytes("02 01 15"), range, 3},
        {"wrong_tag", unsigned_reader(0, top), bytes("04 00"),
            "error: Wrong tag, expected BE_INTEGER", 1},
    });

    // The five-byte form is unsigned only: the signed reader refuses its length.
    MemoryStream in(bytes("02 05 00 FF FF FF FF"));
    int32_t value = 0;
    EXPECT_STREQ("data out of range in read_signed_int",
        read_signed_int(in.stream(), kMin, kMax, &value, 0));
    // As with the signed reader, the value is stored before the range check: 0x15 is 21, above the
    // maximum of 20, and the caller still finds it.
    MemoryStream stored(bytes("02 01 15"));
    uint32_t out = 0;
    EXPECT_NE(nullptr, read_unsigned_int(stored.stream(), 10, 20, &out, 0));
    EXPECT_EQ(21u, out);
}

TEST(ValuesTest, BooleanWritesAndReads)
{
    // The writer reduces any non-zero argument to 01, so 5 and 1 give the same bytes.
    const WriteCase writes[] = {
        {"true", [](be_stream *s) { return write_bool(s, 1); }, "01 01 01", nullptr, 3},
        {"five_is_true", [](be_stream *s) { return write_bool(s, 5); }, "01 01 01", nullptr, 3},
        {"false", [](be_stream *s) { return write_bool(s, 0); }, "01 01 00", nullptr, 3},
    };
    check_writes(writes, std::size(writes));
    ReaderCall reader = [](be_stream *s) {
        // Starts at 9, which is neither result, so a reader that stored nothing would be noticed.
        int value = 9;
        const char *e = read_bool(s, &value, 0);
        return outcome(e, std::to_string(value));
    };
    const std::string range = "error: data out of range in read_bool";
    // The length has to be exactly 1; 0, 2 and indefinite are all refused after the header. A
    // content byte of 7F reads as 1, not as 127.
    check_reads({
        {"true", reader, bytes("01 01 01"), "ok: 1", 3},
        {"any_non_zero", reader, bytes("01 01 7F"), "ok: 1", 3},
        {"false", reader, bytes("01 01 00"), "ok: 0", 3},
        {"two_bytes", reader, bytes("01 02 00 00"), range, 2},
        {"empty", reader, bytes("01 00"), range, 2},
        {"indefinite", reader, bytes("01 80"), range, 2},
        {"wrong_tag", reader, bytes("02 01 01"), "error: Wrong tag, expected BE_BOOLEAN", 1},
        {"tag_given", [](be_stream *s) {
             // The same bytes 01 00 fail in the row named empty. There they are the identifier and
             // a length of 0; here the identifier is already taken, so they are a length of 1 and
             // the content 0, which reads as false.
             int value = 9;
             const char *e = read_bool(s, &value, BE_BOOLEAN);
             return outcome(e, std::to_string(value));
         },
            bytes("01 00"), "ok: 0", 2},
    });
}

// Builds a reader that frees the buffer it receives, since the caller owns it. The text is copied
// into got before the free. A pointer left null by an early failure becomes "(null)", and freeing
// it does nothing.
ReaderCall string_reader(uint32_t max, int tag = 0)
{
    return [=](be_stream *s) {
        char *text = nullptr;
        const char *e = read_string(s, max, &text, tag);
        std::string got = text ? text : "(null)";
        free(text);
        return outcome(e, got);
    };
}

TEST(ValuesTest, StringWrites)
{
    const std::string long_text(300, 'x');
    // A null pointer and an empty string give the same bytes, but the empty one makes a third,
    // zero-length write call. The maximum counts characters without a terminator, so "ab" fits a
    // maximum of 2.
    const WriteCase writes[] = {
        {"null", [](be_stream *s) { return write_string(s, 256, nullptr); }, "04 00", nullptr, 2},
        {"empty", [](be_stream *s) { return write_string(s, 256, ""); }, "04 00", nullptr, 3},
        {"a", [](be_stream *s) { return write_string(s, 256, "a"); }, "04 01 61", nullptr, 3},
        {"at_max", [](be_stream *s) { return write_string(s, 2, "ab"); }, "04 02 61 62",
            nullptr, 3},
        // The identifier has gone out before the length is checked.
        {"over_max", [](be_stream *s) { return write_string(s, 2, "abc"); }, "04",
            "data out of range in write_string", 1},
    };
    check_writes(writes, std::size(writes));

    MemoryStream out;
    ASSERT_EQ(nullptr, write_string(out.stream(), 1024, long_text.c_str()));
    // 300 is 0x012C, so the length takes the form 82 01 2C ahead of the 300 characters.
    EXPECT_EQ(bytes("04 82 01 2C") + Bytes(300, 'x'), out.written());
}

TEST(ValuesTest, StringReads)
{
    const std::string range = "error: data out of range in read_string";
    // One string exactly at the limit of 256 and one just above it. The first takes 4 + 256 = 260
    // bytes; the second is refused as soon as its length is known, so just the 4 header bytes are
    // consumed.
    const Bytes s256 = bytes("04 82 01 00") + Bytes(256, 'y');
    const Bytes s257 = bytes("04 82 01 01") + Bytes(257, 'y');
    // The contents are copied as they come, zero bytes included: 61 00 62 is consumed in full, but
    // as a C string the result ends after "a".
    check_reads({
        {"empty", string_reader(256), bytes("04 00"), "ok: ", 2},
        {"name", string_reader(256), bytes("04 01 61"), "ok: a", 3},
        {"tag_given", string_reader(256, BE_STRING), bytes("02 68 69"), "ok: hi", 3},
        {"embedded_nul_ends_it", string_reader(256), bytes("04 03 61 00 62"), "ok: a", 5},
        {"at_max", string_reader(256), s256, "ok: " + std::string(256, 'y'), 260},
        {"over_max", string_reader(256), s257, range, 4},
        {"indefinite", string_reader(256), bytes("04 80"), range, 2},
        {"wrong_tag", string_reader(256), bytes("02 00"), "error: Wrong tag, expected BE_STRING",
            1},
        {"bad_length", string_reader(256), bytes("04 85"),
            "error: data out of range in read_length", 2},
    });
}

// The reader allocates as soon as the length is known; what arrived stays with the caller, who
// frees it also after the failure.
TEST(ValuesTest, StringCutShortLeavesTheBufferToTheCaller)
{
    // The length promises 5 characters and only 2 follow.
    MemoryStream in(bytes("04 05 61 62"));
    char *text = nullptr;
    EXPECT_STREQ(MemoryStream::END_OF_INPUT, read_string(in.stream(), 256, &text, 0));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text); // the cut read's bytes are not part of the string
    free(text);

    // A wrong identifier fails before a length is known, so nothing has been allocated and the
    // pointer stays null.
    MemoryStream early(bytes("02 05"));
    text = nullptr;
    EXPECT_NE(nullptr, read_string(early.stream(), 256, &text, 0));
    EXPECT_EQ(nullptr, text);
}

// Lengths past the first piece arrive into a growing buffer; a claim of 4 GiB that is never
// honoured fails at the end of input without reserving the claim.
TEST(ValuesTest, LongStringsAndHugeClaims)
{
    // Distinct letters mark the start, the last byte of the first 128 KiB and the very end, so a
    // piece lost or put in the wrong place while the buffer grows breaks the comparison.
    std::string big(200000, 'q');
    big[0] = 'A';
    big[131071] = 'B';
    big[199999] = 'Z';
    MemoryStream out;
    ASSERT_EQ(nullptr, write_string(out.stream(), 16 << 20, big.c_str()));
    // The same bytes are read in one go and one at a time, since a stream may hand over less than
    // was asked for.
    for (MemoryStream::Delivery delivery : {MemoryStream::WHOLE, MemoryStream::ONE_BYTE}) {
        MemoryStream in(out.written(), delivery);
        char *text = nullptr;
        ASSERT_EQ(nullptr, read_string(in.stream(), 16 << 20, &text, 0));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(big, text);
        EXPECT_EQ(0u, in.remaining());
        free(text);
    }

    // The claimed 4294967295 characters exceed the 16 MiB limit, so the call fails on the length
    // and allocates nothing.
    MemoryStream bounded(bytes("04 84 FF FF FF FF 61"));
    char *text = nullptr;
    EXPECT_STREQ("data out of range in read_string",
        read_string(bounded.stream(), 16 << 20, &text, 0));
    EXPECT_EQ(nullptr, text);

    // With the maximum at UINT32_MAX the same claim passes the range check, and the read fails
    // when the three bytes run out. The caller then holds an empty string and has to free it.
    MemoryStream unbounded(bytes("04 84 FF FF FF FF 61 62 63"));
    EXPECT_STREQ(MemoryStream::END_OF_INPUT,
        read_string(unbounded.stream(), UINT32_MAX, &text, 0));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
    free(text);
}

TEST(ValuesTest, EnumeratedWritesAndReads)
{
    // Contents follow the unsigned rule, so 200 is written as 00 C8 and UINT32_MAX takes five
    // bytes. The caller picks the tag: 1000 needs the two-byte identifier 1F 7D, written in two
    // calls, which makes four calls in all.
    const WriteCase writes[] = {
        {"zero", [](be_stream *s) { return write_enumerated(s, 0, BE_ENUMERATED); }, "0A 00",
            nullptr, 3},
        {"three", [](be_stream *s) { return write_enumerated(s, 3, BE_ENUMERATED); }, "0A 01 03",
            nullptr, 3},
        {"200", [](be_stream *s) { return write_enumerated(s, 200, BE_ENUMERATED); },
            "0A 02 00 C8", nullptr, 3},
        {"max", [](be_stream *s) { return write_enumerated(s, UINT32_MAX, BE_ENUMERATED); },
            "0A 05 00 FF FF FF FF", nullptr, 3},
        {"long_tag", [](be_stream *s) { return write_enumerated(s, 1, 1000); }, "1F 7D 01 01",
            nullptr, 4},
    };
    check_writes(writes, std::size(writes));

    // The expected tag and the tag already read are separate arguments here, because the caller
    // decides which type it wants. They must agree when the second is not 0.
    auto reader = [](int expected, int tag) -> ReaderCall {
        return [=](be_stream *s) {
            int32_t value = -9;
            const char *e = read_enumerated(s, &value, expected, tag);
            return outcome(e, std::to_string(value));
        };
    };
    const std::string range = "error: data out of range in read_enumerated";
    // The value is unsigned on the wire but returned as int32_t, so 00 FF FF FF FF comes back as
    // -1, while a single 80 is negative on the wire and refused. A given tag that differs from the
    // expected one fails without touching the stream. In the six_bytes row the length alone is
    // enough to refuse, so no contents are supplied.
    check_reads({
        {"three", reader(BE_ENUMERATED, 0), bytes("0A 01 03"), "ok: 3", 3},
        {"zero", reader(BE_ENUMERATED, 0), bytes("0A 00"), "ok: 0", 2},
        {"fillers", reader(BE_ENUMERATED, 0), bytes("19 0A 01 03"), "ok: 3", 4},
        {"max_as_int", reader(BE_ENUMERATED, 0), bytes("0A 05 00 FF FF FF FF"), "ok: -1", 7},
        {"other_tag", reader(1000, 0), bytes("1F 7D 01 02"), "ok: 2", 4},
        {"tag_given", reader(BE_ENUMERATED, BE_ENUMERATED), bytes("01 04"), "ok: 4", 2},
        {"wrong_tag", reader(BE_ENUMERATED, 0), bytes("02 01 03"),
            "error: Wrong tag, expected another type", 1},
        {"wrong_tag_given", reader(BE_ENUMERATED, BE_INTEGER), bytes("01 03"),
            "error: Wrong tag, expected another type", 0},
        {"negative", reader(BE_ENUMERATED, 0), bytes("0A 01 80"), range, 3},
        {"five_without_zero", reader(BE_ENUMERATED, 0), bytes("0A 05 01 00 00 00 00"), range, 7},
        {"six_bytes", reader(BE_ENUMERATED, 0), bytes("0A 06"), range, 2},
        {"indefinite", reader(BE_ENUMERATED, 0), bytes("0A 80"), range, 2},
    });
}

} // namespace
