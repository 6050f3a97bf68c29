#pragma once
// base/encoding.h: UTF-8 to and from wide strings, hexadecimal, Base64, a CRC checksum and copies
// into new character arrays. Errors are error::EParseError; an output string or vector passed in
// may hold a partial result when one is thrown.
//
// UTF-8 here takes sequences of up to six bytes (31-bit values) and checks neither for overlong
// forms nor for surrogates.

#include <cstdint>
#include <string>
#include <vector>

// Every value as one to six bytes. A value of 2147483648 or more (negative as wchar_t) throws
// "Invalid Unicode character value (<value as unsigned>) in input to unicode_to_utf8()".
std::string unicode_to_utf8(const std::wstring &ws);

// Decodes one to six-byte sequences, overlong forms included (C0 80 gives 0). Throws
// "Invalid first byte of multibyte char when parsing UTF-8 to Unicode" for a sequence starting
// with 10xxxxxx, FE or FF; "Failed to parse UTF-8 string into Unicode - not a valid multibyte
// char." for a following byte that is not 10xxxxxx; "Failed to parse UTF-8 string into Unicode -
// missing part of multibyte char." when the text ends inside a sequence.
std::wstring utf8_to_unicode(const std::string &s);

// 0 to 15 for 0-9, a-f, A-F. Any other byte throws "Malformed hexadecimal char: '<c>' #<n>",
// the byte itself and then its value read as a signed byte and shown as unsigned 32-bit, so the
// bytes from 128 up read 4294967168 to 4294967295.
int hex_digit_value(char c);

// The bytes that pairs of digits spell, first digit high; "" gives "". An odd length throws
// "hex2string got odd input size"; a bad digit throws hex_digit_value's error.
std::string hex2string(const std::string &hex);
// Two lower-case digits per byte, no separators.
std::string string2hex(const std::string &s);
// The first min(max_bytes, s.size()) bytes as lower-case pairs separated by single spaces.
std::string hex_dump(const std::string &s, size_t max_bytes);
// Returns when every byte of text is a hexadecimal digit ("" included); otherwise throws
// "Not a valid hexidecimal string".
void check_hex(const std::string &text);

// 32 hexadecimal digits into the 16 bytes at digest. Another length throws "Malformed md5 sum"
// with nothing written; a bad digit throws hex_digit_value's error, the bytes before it written.
void parse_md5(const std::string &text, uint8_t digest[16]);

// Base64 with the standard alphabet, "=" padding and no line breaks; out is emptied first.
void base64_encode(std::string &out, const std::string &s);
// Lenient Base64: out is emptied first; every byte outside the alphabet but "=" is skipped
// (white space and line breaks anywhere), and decoding stops at the first "=" or after an
// incomplete last group. A lone character in the last group gives nothing. Never throws.
void base64_decode(std::vector<uint8_t> &out, const std::string &text);

// The reflected CRC-32 register update (polynomial 0xEDB88320) from a register of 0 and with no
// final complement: not the usual CRC-32 value. "" gives 0, "abc" gives 0xCA6598D0.
uint32_t crc_checksum(const std::string &s);

// A copy of the characters and a terminating zero in a new array; the caller releases it with
// delete[]. Zero bytes inside s are copied too.
char *to_new_cstring(const std::string &s);
wchar_t *to_new_wcstring(const std::wstring &ws);
