// tests/support/bytes.cpp: hex text to bytes and back.

#include "tests/support/bytes.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Accepts both letter cases and returns the value 0 to 15, or -1 for any other character.
int digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Bytes bytes(const char *hex_text)
{
    Bytes out;
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting. For "A1"
    // it becomes 10, then 10 * 16 + 1 gives 161.
    int high = -1;
    for (const char *p = hex_text; *p; p++) {
        if (*p == ' ')
            continue;
        int d = digit(*p);
        if (d < 0) {
            fprintf(stderr, "bad hex text in test table: \"%s\"\n", hex_text);
            abort();
        }
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // A digit still waiting at the end has no partner, so the text does not describe whole bytes.
    if (high >= 0) {
        fprintf(stderr, "odd number of hex digits in test table: \"%s\"\n", hex_text);
        abort();
    }
    return out;
}

std::string hex(const Bytes &data)
{
    std::string out;
    // Room for two digits and the terminating null.
    char pair[4];
    for (size_t i = 0; i < data.size(); i++) {
        snprintf(pair, sizeof pair, "%02X", data[i]);
        if (i)
            out += ' ';
        out += pair;
    }
    return out;
}

// left is taken by value, so appending to it leaves the caller's vector unchanged.
Bytes operator+(Bytes left, const Bytes &right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes repeat(const Bytes &piece, size_t count)
{
    Bytes out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; i++)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}
