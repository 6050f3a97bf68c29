// base/encoding.cpp: UTF-8, hexadecimal, Base64 and checksum conversions.
// Bytes are handled as unsigned values throughout, except where an error text deliberately shows
// a byte as a signed char widened to 32 bits.

#include "base/encoding.h"

#include "base/exception.h"
#include "base/number_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Being noreturn, it can end a branch that must yield a value, as in hex_digit_value, without a
// dummy return.
[[noreturn]] void fail(const std::string &message)
{
    throw error::EParseError(message);
}

// -1 for a byte that is no hexadecimal digit.
int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The high digit is converted in its own statement because the operands of | have no fixed
// evaluation order. When both characters are bad, the error therefore names the first one.
uint8_t hex_pair(char high, char low)
{
    int h = hex_digit_value(high);
    return static_cast<uint8_t>(h << 4 | hex_digit_value(low));
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers are negative while alphabet values are 0 to 63, so base64_decode can spot either
// with a single sign test.
constexpr int8_t kSkip = -1;
constexpr int8_t kPad = -2;

// Each entry is set to kSkip before the alphabet goes in, since a zero left by the initializer
// would read as the value of 'A'.
constexpr std::array<int8_t, 256> base64_values()
{
    std::array<int8_t, 256> values{};
    for (int8_t &v : values)
        v = kSkip;
    for (int i = 0; i < 64; i++)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    values['='] = kPad;
    return values;
}

constexpr std::array<int8_t, 256> kBase64Values = base64_values();

// Entry n is what remains of a register holding n after eight single-bit steps, which lets
// crc_checksum take a whole byte per lookup. For n = 128, seven shifts bring the bit down to 1 and
// the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> crc_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = crc_table();

} // namespace

std::string unicode_to_utf8(const std::wstring &ws)
{
    // Indexed by sequence length. Entries 0 and 1 are placeholders, because one-byte values are
    // written before the table is used.
    static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    std::string out;
    out.reserve(ws.size());
    for (wchar_t w : ws) {
        uint32_t v = static_cast<uint32_t>(w);
        // Six bytes carry at most 31 bits, so a value with the top bit set has to be refused
        // before a length is chosen.
        if (v >= 0x80000000u)
            fail("Invalid Unicode character value (" + uint2str(static_cast<int>(v)) +
                 ") in input to unicode_to_utf8()");
        if (v < 0x80) {
            out += static_cast<char>(v);
            continue;
        }
        // The limits follow from the payload bits: 11, 16, 21, 26 and 31 for two to six bytes.
        // 0x20AC takes three bytes, so shift starts at 12: the lead is 0xE0 | 2 = E2, then come 82
        // and AC.
        int bytes = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
        int shift = 6 * (bytes - 1);
        out += static_cast<char>(kLead[bytes] | v >> shift);
        while (shift > 0) {
            shift -= 6;
            out += static_cast<char>(0x80 | ((v >> shift) & 0x3F));
        }
    }
    return out;
}

std::wstring utf8_to_unicode(const std::string &s)
{
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i++]);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            continue;
        }
        int follow = 0;
        uint32_t v = 0;
        // Each mask covers the length prefix and the zero bit after it, so at most one branch can
        // match. The bits left over in the lead byte become the top of v.
        if ((b & 0xE0) == 0xC0) {
            follow = 1;
            v = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            follow = 2;
            v = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            follow = 3;
            v = b & 0x07;
        } else if ((b & 0xFC) == 0xF8) {
            follow = 4;
            v = b & 0x03;
        } else if ((b & 0xFE) == 0xFC) {
            follow = 5;
            v = b & 0x01;
        } else {
            fail("Invalid first byte of multibyte char when parsing UTF-8 to Unicode");
        }
        for (; follow > 0; follow--) {
            // The end is tested before each following byte is read, so a truncated sequence fails
            // here instead of reading past the text.
            if (i == s.size())
                fail("Failed to parse UTF-8 string into Unicode - missing part of multibyte char.");
            unsigned char c = static_cast<unsigned char>(s[i++]);
            if ((c & 0xC0) != 0x80)
                fail("Failed to parse UTF-8 string into Unicode - not a valid multibyte char.");
            // Each following byte adds six low bits: C3 A9 starts with v = 3 and gives 3 << 6 |
            // 0x29 = 0xE9. The longest form reaches 1 + 30 = 31 bits, which still fits in v.
            v = v << 6 | (c & 0x3F);
        }
        out += static_cast<wchar_t>(v);
    }
    return out;
}

int hex_digit_value(char c)
{
    int v = digit_value(c);
    if (v < 0)
        fail("Malformed hexadecimal char: '" + std::string(1, c) + "' #" +
             uint2str(static_cast<int>(static_cast<signed char>(c))));
    return v;
}

std::string hex2string(const std::string &hex)
{
    // An even size is what makes hex[i + 1] valid in the loop below.
    if (hex.size() % 2 != 0)
        fail("hex2string got odd input size");
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(hex_pair(hex[i], hex[i + 1]));
    return out;
}

std::string string2hex(const std::string &s)
{
    std::string out;
    out.reserve(2 * s.size());
    // Plain char may be signed; the cast keeps bytes from 128 up positive when they are passed on.
    for (char c : s)
        out += byte2hex(static_cast<unsigned char>(c));
    return out;
}

std::string hex_dump(const std::string &s, size_t max_bytes)
{
    std::string out;
    size_t n = std::min(max_bytes, s.size());
    for (size_t i = 0; i < n; i++) {
        if (i > 0)
            out += ' ';
        out += byte2hex(static_cast<unsigned char>(s[i]));
    }
    return out;
}

void check_hex(const std::string &text)
{
    // Calls digit_value and not hex_digit_value, so that every bad byte gives the same fixed
    // message without naming the character.
    for (char c : text)
        if (digit_value(c) < 0)
            fail("Not a valid hexidecimal string");
}

void parse_md5(const std::string &text, uint8_t digest[16])
{
    // Checked before the loop, which reads indexes 0 to 31 without further tests.
    if (text.size() != 32)
        fail("Malformed md5 sum");
    for (size_t i = 0; i < 16; i++)
        digest[i] = hex_pair(text[2 * i], text[2 * i + 1]);
}

// out must not be the same string as s, because it is emptied before s is read.
void base64_encode(std::string &out, const std::string &s)
{
    out.clear();
    // The group count is rounded up, then multiplied by four: 4 input bytes give (4 + 2) / 3 * 4 =
    // 8 characters.
    out.reserve((s.size() + 2) / 3 * 4);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, cut into four six-bit indexes from the top: "Man" is 0x4D616E,
        // whose first index is 19, 'T', and the whole group is "TWFu".
        uint32_t group = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out += kBase64Alphabet[group >> 18];
        out += kBase64Alphabet[(group >> 12) & 0x3F];
        out += kBase64Alphabet[(group >> 6) & 0x3F];
        out += kBase64Alphabet[group & 0x3F];
    }
    // One byte left over fills two characters, the second padded with four zero bits: "M" gives
    // "TQ==".
    if (n - i == 1) {
        uint32_t group = uint32_t(p[i]) << 16;
        out += kBase64Alphabet[group >> 18];
        out += kBase64Alphabet[(group >> 12) & 0x3F];
        out += "==";
    } else if (n - i == 2) {
        // Two bytes left over make 16 bits, so three characters with two zero bits at the end:
        // "Ma" gives "TWE=".
        uint32_t group = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        out += kBase64Alphabet[group >> 18];
        out += kBase64Alphabet[(group >> 12) & 0x3F];
        out += kBase64Alphabet[(group >> 6) & 0x3F];
        out += '=';
    }
}

void base64_decode(std::vector<uint8_t> &out, const std::string &text)
{
    // Written through a pointer into room for the longest result, then cut to what was decoded.
    out.assign(text.size() / 4 * 3 + 3, 0);
    // The buffer cannot overrun: three bytes are written per four characters consumed, and an
    // incomplete last group adds at most two. Seven characters get room for 6 bytes and yield at
    // most 5.
    uint8_t *o = out.data();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    while (p < end) {
        // Fast path: four alphabet characters in a row make a whole group.
        if (end - p >= 4) {
            int8_t a = kBase64Values[p[0]];
            int8_t b = kBase64Values[p[1]];
            int8_t c = kBase64Values[p[2]];
            int8_t d = kBase64Values[p[3]];
            // The OR is negative as soon as one of the four values is. In that case p has not
            // moved, and the slow path below rereads the same characters.
            if ((a | b | c | d) >= 0) {
                uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 |
                                 uint32_t(d);
                *o++ = static_cast<uint8_t>(group >> 16);
                *o++ = static_cast<uint8_t>(group >> 8);
                *o++ = static_cast<uint8_t>(group);
                p += 4;
                continue;
            }
        }
        // Collects one group across skipped bytes, so a line break inside a group costs only this
        // pass; the next group can take the fast path again.
        uint32_t group = 0;
        int count = 0;
        while (count < 4 && p < end) {
            // The "=" is consumed here too. It leaves count below 4, which is what ends the outer
            // loop further down.
            int8_t v = kBase64Values[*p++];
            if (v == kPad)
                break;
            if (v == kSkip)
                continue;
            group = group << 6 | static_cast<uint32_t>(v);
            count++;
        }
        // A single character holds six bits, too few for a byte. A count of 0 means that only
        // skipped bytes or a "=" were left.
        if (count <= 1)
            break;
        // Left-align the collected bits in 24, then take as many whole bytes as they make.
        group <<= 6 * (4 - count);
        *o++ = static_cast<uint8_t>(group >> 16);
        // Two characters hold 12 bits and give one byte, three hold 18 and give two. "TQ=="
        // collects 19 << 6 | 16 = 0x4D0, aligned to 0x4D0000, so only 'M' is written.
        if (count >= 3)
            *o++ = static_cast<uint8_t>(group >> 8);
        if (count == 4)
            *o++ = static_cast<uint8_t>(group);
        if (count < 4)
            break;
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

uint32_t crc_checksum(const std::string &s)
{
    // Because the register starts at 0 and table entry 0 is 0, leading zero bytes do not change
    // the result.
    uint32_t crc = 0;
    for (char c : s)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc;
}

char *to_new_cstring(const std::string &s)
{
    char *copy = new char[s.size() + 1];
    std::memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    return copy;
}

wchar_t *to_new_wcstring(const std::wstring &ws)
{
    wchar_t *copy = new wchar_t[ws.size() + 1];
    // memcpy counts bytes, hence the factor; the terminator is then set by element index.
    std::memcpy(copy, ws.data(), ws.size() * sizeof(wchar_t));
    copy[ws.size()] = L'\0';
    return copy;
}
