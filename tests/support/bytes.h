#pragma once
// tests/support/bytes.h: byte vectors written as hex text, for tables of wire forms.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "A1 80 01" -> {0xA1, 0x80, 0x01}. Spaces are optional between pairs; anything else that is
// not a hex digit aborts the test program, since the table itself is wrong.
Bytes bytes(const char *hex);

// {0xA1, 0x80} -> "A1 80", for readable failure messages.
std::string hex(const Bytes &data);

// Concatenation, for building long inputs from pieces.
Bytes operator+(Bytes left, const Bytes &right);

// count copies of piece in a row.
Bytes repeat(const Bytes &piece, size_t count);
