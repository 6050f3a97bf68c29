/*
 * Checks the text encodings: UTF-8, hexadecimal, MD5 digests in text form, Base64, a CRC and
 * copies into new arrays. Fixed tables pin exact results and error messages, including the lenient
 * cases that a strict decoder would refuse. Random input is then compared with slow reference
 * versions written here, or sent through an encoder and back. The random generators have fixed
 * seeds, so a failing round comes back on the next run.
 */
#include "base/encoding.h"

#include "base/exception.h"
#include "tests/support/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Built from a range and not from a C string, so zero bytes are kept.
std::string as_string(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

// Turns a call into its error message. A call that does not throw yields "(no error)", which
// matches no expected message, and exceptions of other classes pass through to the test framework.
std::string error_of(const std::function<void()> &call)
{
    try {
        call();
    } catch (const error::EParseError &e) {
        return e.message();
    }
    return "(no error)";
}

// Needs a four-byte wchar_t: with two bytes 0x10000 would be cut to 0. Values from 0x80000000 up
// may turn negative here, but keep their bits.
std::wstring wide(std::initializer_list<uint32_t> values)
{
    std::wstring ws;
    for (uint32_t v : values)
        ws += static_cast<wchar_t>(v);
    return ws;
}

struct Utf8Case {
    const char *name;
    uint32_t value;
    const char *utf8; // hexadecimal bytes
};

// Every row holds both ways: the value encodes to the bytes and the bytes decode to the value.
const Utf8Case kUtf8Cases[] = {
    {"zero", 0, "00"},
    {"ascii", 65, "41"},
    {"one_byte_max", 0x7F, "7F"},
    {"two_byte_min", 0x80, "C2 80"},
    {"e_acute", 233, "C3 A9"},
    {"two_byte_max", 0x7FF, "DF BF"},
    {"three_byte_min", 0x800, "E0 A0 80"},
    {"euro", 8364, "E2 82 AC"},
    {"surrogate_unchecked", 0xD800, "ED A0 80"},
    {"three_byte_max", 0xFFFF, "EF BF BF"},
    {"four_byte_min", 0x10000, "F0 90 80 80"},
    {"emoji", 128512, "F0 9F 98 80"},
    {"four_byte_max", 0x1FFFFF, "F7 BF BF BF"},
    {"five_byte_min", 0x200000, "F8 88 80 80 80"},
    {"five_byte_max", 0x3FFFFFF, "FB BF BF BF BF"},
    {"six_byte_min", 0x4000000, "FC 84 80 80 80 80"},
    {"six_byte_max", 0x7FFFFFFF, "FD BF BF BF BF BF"},
};

TEST(EncodingTest, Utf8TableBothWays)
{
    // Collects all rows into one string, so that the last checks also show that the decoder finds
    // each character's end when lengths from one to six bytes follow one another.
    std::wstring all;
    std::string all_bytes;
    for (const Utf8Case &c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        std::wstring ws = wide({c.value});
        std::string b = as_string(bytes(c.utf8));
        EXPECT_EQ(b, unicode_to_utf8(ws));
        EXPECT_EQ(ws, utf8_to_unicode(b));
        all += ws;
        all_bytes += b;
    }
    EXPECT_EQ(all_bytes, unicode_to_utf8(all));
    EXPECT_EQ(all, utf8_to_unicode(all_bytes));
    EXPECT_EQ("", unicode_to_utf8(L""));
    EXPECT_EQ(L"", utf8_to_unicode(""));
}

// Forms longer than needed are decoded by their bits alone: C1 BF gives 1 << 6 | 0x3F = 0x7F, and
// the six-byte form ending in 81 81 gives 1 << 6 | 1 = 0x41.
TEST(EncodingTest, Utf8AcceptsOverlongForms)
{
    EXPECT_EQ(wide({0}), utf8_to_unicode(as_string(bytes("C0 80"))));
    EXPECT_EQ(wide({0x7F}), utf8_to_unicode(as_string(bytes("C1 BF"))));
    EXPECT_EQ(wide({0}), utf8_to_unicode(as_string(bytes("E0 80 80"))));
    EXPECT_EQ(wide({0x41}), utf8_to_unicode(as_string(bytes("FC 80 80 80 81 81"))));
}

struct ErrorCase {
    const char *name;
    std::function<void()> call;
    // A std::string and not a C string, because one expected message contains a zero byte.
    std::string error;
};

void expect_errors(const std::vector<ErrorCase> &cases)
{
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, error_of(c.call));
    }
}

TEST(EncodingTest, Utf8Errors)
{
    // Three failures are told apart: a byte that cannot start a character, a following byte that
    // is no continuation byte, and input that ends inside a character.
    const std::string first = "Invalid first byte of multibyte char when parsing UTF-8 to Unicode";
    const std::string invalid =
        "Failed to parse UTF-8 string into Unicode - not a valid multibyte char.";
    const std::string missing =
        "Failed to parse UTF-8 string into Unicode - missing part of multibyte char.";
    // Returns a callable, so that the decoding runs later, inside error_of. The captured pointer
    // stays valid because the rows pass string literals.
    auto decode = [](const char *hex) {
        return [hex] { utf8_to_unicode(as_string(bytes(hex))); };
    };
    // C3 C3 A9 fails although C3 A9 alone is valid: the second C3 is judged as a follower of the
    // first and does not start a new character. FD announces six bytes, so five are reported as
    // missing a part, not as a bad byte.
    expect_errors({
        {"value_2_31", [] { unicode_to_utf8(wide({0x80000000u})); },
            "Invalid Unicode character value (2147483648) in input to unicode_to_utf8()"},
        {"value_max", [] { unicode_to_utf8(wide({65, 0xFFFFFFFFu})); },
            "Invalid Unicode character value (4294967295) in input to unicode_to_utf8()"},
        {"lone_lead", decode("C3"), missing},
        {"cut_three", decode("41 E2 82"), missing},
        {"cut_six", decode("FD BF BF BF BF"), missing},
        {"ascii_follow", decode("C3 41"), invalid},
        {"lead_follow", decode("C3 C3 A9"), invalid},
        {"late_bad_follow", decode("FD BF BF BF BF 41"), invalid},
        {"continuation_first", decode("80"), first},
        {"continuation_after_char", decode("C3 A9 BF"), first},
        {"fe", decode("FE 80 80 80 80 80 80"), first},
        {"ff", decode("FF"), first},
    });
}

TEST(EncodingTest, HexDigits)
{
    const char *digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13,
        14, 15};
    for (size_t i = 0; i < strlen(digits); i++)
        EXPECT_EQ(values[i], hex_digit_value(digits[i])) << digits[i];
    // The message for the zero byte needs its explicit length: 29 characters up to the opening
    // quote, the zero byte, the closing quote, a space and "#0" make 34. Without it the text would
    // end at the zero byte. For '\x80' the number is 4294967296 - 128 = 4294967168.
    expect_errors({
        {"g", [] { hex_digit_value('g'); }, "Malformed hexadecimal char: 'g' #103"},
        {"slash", [] { hex_digit_value('/'); }, "Malformed hexadecimal char: '/' #47"},
        {"nul", [] { hex_digit_value('\0'); },
            std::string("Malformed hexadecimal char: '\0' #0", 34)},
        // A byte from 128 up is shown as a signed char widened to 32 bits.
        {"byte_80", [] { hex_digit_value('\x80'); },
            "Malformed hexadecimal char: '\x80' #4294967168"},
        {"byte_ff", [] { hex_digit_value('\xff'); },
            "Malformed hexadecimal char: '\xff' #4294967295"},
    });
}

TEST(EncodingTest, HexStrings)
{
    EXPECT_EQ("JK", hex2string("4a4B"));
    EXPECT_EQ("", hex2string(""));
    EXPECT_EQ(std::string("\0\xff", 2), hex2string("00Ff"));
    EXPECT_EQ("00ff", string2hex(std::string("\0\xff", 2)));
    EXPECT_EQ("", string2hex(""));
    // The result is lower case whatever the input was, so a trip through both functions also
    // normalizes the case.
    EXPECT_EQ("0123456789abcdef", string2hex(hex2string("0123456789ABCDEF")));

    // The second argument caps the number of bytes shown, and a cap beyond the end is harmless.
    // Spaces stand between bytes, with none at the end.
    const std::string two("\0\xff", 2);
    EXPECT_EQ("00", hex_dump(two, 1));
    EXPECT_EQ("00 ff", hex_dump(two, 2));
    EXPECT_EQ("00 ff", hex_dump(two, 100));
    EXPECT_EQ("", hex_dump(two, 0));
    EXPECT_EQ("", hex_dump("", 5));

    EXPECT_NO_THROW(check_hex(""));
    EXPECT_NO_THROW(check_hex("0123456789abcdefABCDEF"));
    expect_errors({
        {"odd", [] { hex2string("abc"); }, "hex2string got odd input size"},
        {"bad_first", [] { hex2string("zz"); }, "Malformed hexadecimal char: 'z' #122"},
        {"bad_second", [] { hex2string("a0bx"); }, "Malformed hexadecimal char: 'x' #120"},
        {"check_letter", [] { check_hex("12g"); }, "Not a valid hexidecimal string"},
        {"check_space", [] { check_hex("ab "); }, "Not a valid hexidecimal string"},
        {"check_high", [] { check_hex("\xaa"); }, "Not a valid hexidecimal string"},
    });
}

TEST(EncodingTest, ParseMd5)
{
    // The last digit is upper case to show that both cases are accepted in one digest.
    const std::string text = "d41d8cd98f00b204e9800998ecf8427E";
    uint8_t digest[16];
    parse_md5(text, digest);
    EXPECT_EQ(bytes("D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E"),
        std::vector<uint8_t>(digest, digest + 16));

    // The length is checked before anything is written: with 0, 31 or 33 characters all 16 bytes
    // keep their 0xEE filling.
    for (size_t length : {0u, 31u, 33u}) {
        SCOPED_TRACE(length);
        uint8_t untouched[16];
        memset(untouched, 0xEE, sizeof untouched);
        std::string wrong = std::string(64, 'a').substr(0, length);
        EXPECT_EQ("Malformed md5 sum", error_of([&] { parse_md5(wrong, untouched); }));
        EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(untouched, untouched + 16));
    }

    // The bytes before a bad digit are written, the rest stay as they were.
    uint8_t partial[16];
    memset(partial, 0xEE, sizeof partial);
    std::string bad = text;
    // Position 5 is the second digit of the third byte, so D4 and 1D are already stored when the
    // error comes and byte 2 still holds 0xEE.
    bad[5] = 'q';
    EXPECT_EQ("Malformed hexadecimal char: 'q' #113", error_of([&] { parse_md5(bad, partial); }));
    std::vector<uint8_t> expected(16, 0xEE);
    expected[0] = 0xD4;
    expected[1] = 0x1D;
    EXPECT_EQ(expected, std::vector<uint8_t>(partial, partial + 16));
}

TEST(EncodingTest, Base64Encode)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"f", "Zg=="},
        {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}, {std::string(3, '\0'), "AAAA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // The old content must be replaced, not appended to; the decoder tests preload their
        // output for the same reason.
        std::string out = "stale";
        base64_encode(out, c.first);
        EXPECT_EQ(c.second, out);
    }
}

TEST(EncodingTest, Base64DecodeIsLenient)
{
    // In "*Z-g!" only Z (25) and g (32) count: 011001 100000 holds the eight bits 01100110, which
    // is "f", and the four bits left over are dropped. In "TWFu=" the "=" comes where a new group
    // would start, so it just ends the input.
    const std::pair<std::string, std::string> cases[] = {
        {"TWFu", "Man"},
        {"TW\nFu", "Man"},
        {" T W\r\nF u \t", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TQ==", "M"},
        {"TQ==TWFu", "M"},       // stops at the first "="
        {"Zm9v=Zm9v", "foo"},
        {"TWFu=", "Man"},
        {"T", ""},               // a lone character gives nothing
        {"Zm9vY", "foo"},
        {"Zm9vYg", "foob"},
        {"", ""},
        {"==", ""},
        {"*Z-g!", "f"},          // bytes outside the alphabet are skipped
        {"+/8=", "\xfb\xff"},
        {"Zm9vYmFy", "foobar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<uint8_t> out = {1, 2, 3};
        base64_decode(out, c.first);
        EXPECT_EQ(c.second, as_string(out));
    }
}

// The decoding rules step by step: collect up to four alphabet characters (skipping other bytes,
// ending early at "="), append their bytes, stop after an incomplete group.
std::string reference_base64_decode(const std::string &text)
{
    // The position of a character in this string is its six-bit value.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        std::vector<uint32_t> group;
        while (group.size() < 4 && i < text.size()) {
            char c = text[i++];
            if (c == '=')
                break;
            size_t at = alphabet.find(c);
            if (c != '\0' && at != std::string::npos)
                group.push_back(static_cast<uint32_t>(at));
        }
        // A single character carries six bits, too few for a byte; an empty group means that the
        // text ran out or an "=" came first.
        if (group.size() <= 1)
            break;
        uint32_t bits = 0;
        for (uint32_t v : group)
            bits = bits << 6 | v;
        // Moves a short group to the top of the 24 bits, so that the byte extraction below works
        // for every group size. For "TWE" the values 19, 22 and 4 give 0x13584, and shifting by 6
        // gives 0x4D6100.
        bits <<= 6 * (4 - group.size());
        // A group of n characters holds n - 1 whole bytes: 0x4D6100 from three characters yields
        // 0x4D and 0x61, "Ma".
        for (size_t k = 0; k + 1 < group.size(); k++)
            out += static_cast<char>(bits >> (16 - 8 * k));
        if (group.size() < 4)
            break;
    }
    return out;
}

TEST(EncodingTest, Base64DecodeMatchesTheRulesOnRandomText)
{
    const char chars[] = "AQZaqz09+/= \n\r*\0\xff-";
    // The explicit length keeps the zero byte in the pool and leaves out the literal's closing
    // zero.
    const std::string pool(chars, sizeof chars - 1);
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; round++) {
        std::string text(rng() % 40, '\0');
        // The first ten pool entries are the alphabet characters; the rest are "=", white space
        // and bytes to be skipped.
        for (char &c : text)
            // Mostly alphabet characters, so that long runs and late "=" both occur.
            c = rng() % 4 ? pool[rng() % 10] : pool[rng() % pool.size()];
        SCOPED_TRACE(text);
        std::vector<uint8_t> out;
        base64_decode(out, text);
        EXPECT_EQ(reference_base64_decode(text), as_string(out));
    }
}

// Round trips over random bytes, where they hold: bytes to text and back (the reverse fails for
// overlong UTF-8 and for lenient Base64).
TEST(EncodingTest, RoundTripsOverRandomBytes)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; round++) {
        std::string s(rng() % 200, '\0');
        for (char &c : s)
            c = static_cast<char>(rng());
        SCOPED_TRACE(string2hex(s));

        EXPECT_EQ(s, hex2string(string2hex(s)));

        std::string text;
        base64_encode(text, s);
        std::vector<uint8_t> back;
        base64_decode(back, text);
        EXPECT_EQ(s, as_string(back));
        // Line breaks and spaces anywhere do not matter.
        std::string wrapped;
        // Breaks the text after about one character in eight, also inside groups of four, which
        // the decoder must bridge.
        for (size_t i = 0; i < text.size(); i++) {
            wrapped += text[i];
            if (rng() % 8 == 0)
                wrapped += (rng() % 2) ? "\r\n" : " ";
        }
        base64_decode(back, wrapped);
        EXPECT_EQ(s, as_string(back));

        std::wstring ws;
        // Shifting by 1 to 31 keeps each value below 0x80000000, the first one the encoder
        // refuses, and spreads the values over short and long encodings. Unshifted random numbers
        // would nearly all need six bytes.
        for (size_t i = 0; i < s.size() / 4; i++)
            ws += static_cast<wchar_t>(rng() >> (1 + rng() % 31));
        EXPECT_EQ(ws, utf8_to_unicode(unicode_to_utf8(ws)));
    }
}

// The plain bit-at-a-time register update, to check the table against.
uint32_t crc_bitwise(const std::string &s)
{
    // Starts at zero and is returned without a final inversion, so leading zero bytes leave the
    // result at 0.
    uint32_t crc = 0;
    for (char c : s) {
        // The cast matters for bytes from 128 up: a signed char would be widened with ones and
        // disturb the upper 24 bits of the register.
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(EncodingTest, CrcChecksumStartsFromZero)
{
    EXPECT_EQ(0u, crc_checksum(""));
    EXPECT_EQ(0xCA6598D0u, crc_checksum("abc"));
    // Not the usual CRC-32 value of the same bytes (0xCBF43926).
    EXPECT_NE(0xCBF43926u, crc_checksum("123456789"));
    std::mt19937 rng(7);
    std::string all;
    // Covers each byte value once, including those that are negative as a signed char.
    for (int b = 0; b < 256; b++)
        all += static_cast<char>(b);
    EXPECT_EQ(crc_bitwise(all), crc_checksum(all));
    for (int round = 0; round < 50; round++) {
        std::string s(rng() % 100, '\0');
        for (char &c : s)
            c = static_cast<char>(rng());
        EXPECT_EQ(crc_bitwise(s), crc_checksum(s));
    }
}

// The functions return arrays made with new[], which the caller frees with delete[].
TEST(EncodingTest, NewArraysHoldTheCharactersAndAZero)
{
    const std::string s("a\0b", 3);
    char *copy = to_new_cstring(s);
    // Compares memory and not C strings, because a string comparison would stop at the zero
    // inside. Four bytes are the three characters and the closing zero.
    EXPECT_EQ(0, memcmp(copy, "a\0b\0", 4));
    delete[] copy;
    char *empty = to_new_cstring("");
    EXPECT_EQ('\0', empty[0]);
    delete[] empty;
    wchar_t *wcopy = to_new_wcstring(L"x\u00e9y");
    // The count is in wide characters, not bytes: three and the closing zero.
    EXPECT_EQ(0, wmemcmp(wcopy, L"x\u00e9y", 4));
    delete[] wcopy;
}

} // namespace
