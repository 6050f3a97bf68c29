// fuzz/encoding.cpp: the UTF-8, hexadecimal and Base64 decoders and their encoders.
// The first byte picks the conversion, the rest is its text. Every result and error text must
// match a plain reading of the encoding, and where a round trip is defined (decode, encode,
// decode) it must give the value back. error::EParseError is the only exception allowed out.

#include "base/encoding.h"
#include "base/exception.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Conversion { UTF8_DECODE, UTF8_ENCODE, HEX, BASE64, CRC, CONVERSIONS };

template <typename Call> std::string error_of(Call call)
{
    try {
        call();
    } catch (const error::EParseError &e) {
        std::string message = e.message();
        FUZZ_CHECK(!message.empty());
        return message;
    }
    return "";
}

// UTF-8 of up to six bytes, no checks for overlong forms: the value or the error text.
std::string decode_utf8(const std::string &s, std::wstring &out)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i++]);
        int follow = 0;
        uint32_t v = b;
        if (b >= 0x80) {
            // The count of leading one bits gives the sequence length.
            int ones = 0;
            while (ones < 8 && (b & (0x80 >> ones)))
                ones++;
            if (ones < 2 || ones > 6)
                return "Invalid first byte of multibyte char when parsing UTF-8 to Unicode";
            follow = ones - 1;
            v = b & (0xFFu >> (ones + 1));
        }
        for (int k = 0; k < follow; k++) {
            if (i >= s.size())
                return "Failed to parse UTF-8 string into Unicode - missing part of multibyte "
                       "char.";
            unsigned char c = static_cast<unsigned char>(s[i++]);
            if ((c & 0xC0) != 0x80)
                return "Failed to parse UTF-8 string into Unicode - not a valid multibyte char.";
            v = v << 6 | (c & 0x3F);
        }
        out += static_cast<wchar_t>(v);
    }
    return "";
}

std::string encode_utf8(const std::wstring &ws, std::string &out)
{
    for (wchar_t w : ws) {
        uint32_t v = static_cast<uint32_t>(w);
        if (v >= 0x80000000u)
            return "Invalid Unicode character value (" + std::to_string(v) +
                   ") in input to unicode_to_utf8()";
        if (v < 0x80) {
            out += static_cast<char>(v);
            continue;
        }
        // Six payload bits per following byte; the lead byte holds 7 - n bits for n bytes.
        int bytes = 2;
        while (bytes < 6 && v >= (1u << (5 * bytes + 1)))
            bytes++;
        out += static_cast<char>(((0xFF00u >> bytes) & 0xFF) | v >> (6 * (bytes - 1)));
        for (int k = bytes - 2; k >= 0; k--)
            out += static_cast<char>(0x80 | ((v >> (6 * k)) & 0x3F));
    }
    return "";
}

int digit(char c)
{
    const char *digits = "0123456789abcdef0123456789ABCDEF";
    const char *at = c ? strchr(digits, c) : nullptr;
    return at ? static_cast<int>((at - digits) % 16) : -1;
}

std::string bad_digit(char c)
{
    return "Malformed hexadecimal char: '" + std::string(1, c) + "' #" +
           std::to_string(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))));
}

std::string decode_hex(const std::string &hex, std::string &out)
{
    if (hex.size() % 2)
        return "hex2string got odd input size";
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]);
        if (high < 0)
            return bad_digit(hex[i]);
        int low = digit(hex[i + 1]);
        if (low < 0)
            return bad_digit(hex[i + 1]);
        out += static_cast<char>(high * 16 + low);
    }
    return "";
}

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::vector<uint8_t> decode_base64(const std::string &text)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    for (;;) {
        uint32_t group[4];
        int have = 0;
        bool pad = false;
        while (have < 4 && i < text.size()) {
            char c = text[i++];
            if (c == '=') {
                pad = true;
                break;
            }
            const char *at = c ? strchr(ALPHABET, c) : nullptr;
            if (at)
                group[have++] = static_cast<uint32_t>(at - ALPHABET);
        }
        if (have <= 1)
            return out;
        uint32_t bits = 0;
        for (int k = 0; k < 4; k++)
            bits = bits << 6 | (k < have ? group[k] : 0);
        for (int k = 0; k < have - 1; k++)
            out.push_back(static_cast<uint8_t>(bits >> (16 - 8 * k)));
        if (have < 4 || pad)
            return out;
    }
}

std::string encode_base64(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
        size_t n = s.size() - i < 3 ? s.size() - i : 3;
        uint32_t bits = 0;
        for (size_t k = 0; k < 3; k++)
            bits = bits << 8 | (k < n ? static_cast<uint8_t>(s[i + k]) : 0);
        for (size_t k = 0; k < 4; k++)
            out += k <= n ? ALPHABET[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

uint32_t crc(const std::string &s)
{
    uint32_t r = 0;
    for (unsigned char b : s) {
        r ^= b;
        for (int k = 0; k < 8; k++)
            r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
    }
    return r;
}

void utf8_decode(const std::string &text)
{
    std::wstring expected;
    std::string expected_error = decode_utf8(text, expected);
    std::wstring got;
    FUZZ_CHECK(error_of([&] { got = utf8_to_unicode(text); }) == expected_error);
    if (!expected_error.empty())
        return;
    FUZZ_CHECK(got == expected);
    // Overlong forms decode too, so the encoding of the values is the shortest, not the input.
    std::string again;
    FUZZ_CHECK(error_of([&] { again = unicode_to_utf8(got); }).empty());
    FUZZ_CHECK(again.size() <= text.size());
    FUZZ_CHECK(utf8_to_unicode(again) == got);
}

void utf8_encode(const std::string &raw)
{
    std::wstring ws;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        uint32_t v;
        memcpy(&v, raw.data() + i, sizeof v);
        // Mostly valid values, with the top bit kept now and then for the error.
        if (!(v & 0x40000000u))
            v &= 0x7FFFFFFFu;
        if (v & 0x20000000u)
            v &= 0x1FFFFF;
        ws += static_cast<wchar_t>(v);
    }
    std::string expected;
    std::string expected_error = encode_utf8(ws, expected);
    std::string got;
    FUZZ_CHECK(error_of([&] { got = unicode_to_utf8(ws); }) == expected_error);
    if (!expected_error.empty())
        return;
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(utf8_to_unicode(got) == ws);
}

void hex(const std::string &text)
{
    std::string expected;
    std::string expected_error = decode_hex(text, expected);
    std::string got;
    FUZZ_CHECK(error_of([&] { got = hex2string(text); }) == expected_error);

    bool all_digits = true;
    for (char c : text)
        all_digits = all_digits && digit(c) >= 0;
    FUZZ_CHECK(error_of([&] { check_hex(text); }) ==
               (all_digits ? "" : "Not a valid hexidecimal string"));
    // Every byte value reaches the digit reader through the first few bytes; an exception per
    // byte of a long input would only slow the search down.
    for (size_t i = 0; i < text.size() && i < 8; i++) {
        char c = text[i];
        FUZZ_CHECK(error_of([&] { FUZZ_CHECK(hex_digit_value(c) == digit(c)); }) ==
                   (digit(c) >= 0 ? "" : bad_digit(c)));
    }

    if (text.size() == 32) {
        uint8_t digest[16];
        FUZZ_CHECK(error_of([&] { parse_md5(text, digest); }) == expected_error);
        if (expected_error.empty())
            FUZZ_CHECK(memcmp(digest, expected.data(), 16) == 0);
    } else {
        uint8_t digest[16];
        FUZZ_CHECK(error_of([&] { parse_md5(text, digest); }) == "Malformed md5 sum");
    }

    // The input as bytes: dumped and encoded, then decoded back.
    std::string dumped;
    for (size_t i = 0; i < text.size() && i < 20; i++) {
        if (i)
            dumped += ' ';
        dumped += std::string(1, "0123456789abcdef"[static_cast<uint8_t>(text[i]) >> 4]) +
                  "0123456789abcdef"[static_cast<uint8_t>(text[i]) & 15];
    }
    FUZZ_CHECK(hex_dump(text, 20) == dumped);
    std::string encoded = string2hex(text);
    FUZZ_CHECK(encoded.size() == 2 * text.size());
    FUZZ_CHECK(hex2string(encoded) == text);
    if (!expected_error.empty())
        return;
    FUZZ_CHECK(got == expected);
    std::string lower = text;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    }
    FUZZ_CHECK(string2hex(got) == lower);
}

void base64(const std::string &text)
{
    std::vector<uint8_t> got{1, 2, 3};
    base64_decode(got, text);
    FUZZ_CHECK(got == decode_base64(text));
    // What decodes encodes canonically and decodes back.
    std::string bytes(got.begin(), got.end());
    std::string encoded = "stale";
    base64_encode(encoded, bytes);
    FUZZ_CHECK(encoded == encode_base64(bytes));
    std::vector<uint8_t> again;
    base64_decode(again, encoded);
    FUZZ_CHECK(again == got);
    // And the raw input survives a trip through the encoder.
    base64_encode(encoded, text);
    FUZZ_CHECK(encoded == encode_base64(text));
    base64_decode(again, encoded);
    FUZZ_CHECK(std::string(again.begin(), again.end()) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    Conversion c = static_cast<Conversion>(input.byte() % CONVERSIONS);
    std::string text = input.rest();
    switch (c) {
    case UTF8_DECODE:
        utf8_decode(text);
        break;
    case UTF8_ENCODE:
        utf8_encode(text);
        break;
    case HEX:
        hex(text);
        break;
    case BASE64:
        base64(text);
        break;
    case CRC:
        FUZZ_CHECK(crc_checksum(text) == crc(text));
        break;
    case CONVERSIONS:
        break;
    }
    return 0;
}
