#pragma once
// fuzz/wire_reference.h: identifiers, lengths and skipping worked out straight on a byte array,
// independently of the codec's stream code, for the codec targets to compare against. Every
// function advances *pos past what it consumed and returns null or the codec's error text;
// running out of bytes gives the in-memory stream's end-of-input text.

#include "codec/tags.h"
#include "tests/support/memory_stream.h"

#include <cstddef>
#include <cstdint>

struct WireRef {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    // How deep indefinite values may nest below the outermost one being skipped.
    int max_depth = BE_MAX_SKIP_DEPTH;

    const char *byte(uint8_t *out)
    {
        if (pos >= size)
            return MemoryStream::END_OF_INPUT;
        *out = data[pos++];
        return nullptr;
    }

    const char *tag(int *out)
    {
        *out = 0;
        for (;;) {
            uint8_t b = 0;
            if (const char *e = byte(&b))
                return e;
            if ((b & 0x1F) == 0x1F) {
                // Tag number in base 128 above the class and constructed bits, kept to 32 bits.
                uint32_t value = b >> 5;
                uint8_t c = 0;
                do {
                    if (const char *e = byte(&c))
                        return e;
                    uint32_t low = value & 7;
                    value = (((value >> 3) << 7) | (c & 0x7F)) << 3 | low;
                } while (c & 0x80);
                *out = static_cast<int>(value);
                return nullptr;
            }
            uint32_t value = ((b & 0x1F) << 3) | (b >> 5);
            if (value == 200)
                continue;
            *out = static_cast<int>(value);
            return nullptr;
        }
    }

    const char *length(uint32_t *out, int *indefinite)
    {
        uint8_t b = 0;
        if (const char *e = byte(&b))
            return e;
        *indefinite = 0;
        *out = 0;
        if (b == 0x80) {
            *indefinite = 1;
            return nullptr;
        }
        if (b < 0x80) {
            *out = b;
            return nullptr;
        }
        if ((b & 0x7F) > 4)
            return "data out of range in read_length";
        uint32_t value = 0;
        for (int i = 0; i < (b & 0x7F); i++) {
            uint8_t octet = 0;
            if (const char *e = byte(&octet))
                return e;
            value = value << 8 | octet;
        }
        *out = value;
        return nullptr;
    }

    // Skips the contents of a value whose identifier was read; depth 1 is the outermost value.
    const char *skip_after_tag(int depth)
    {
        uint32_t len = 0;
        int indefinite = 0;
        if (const char *e = length(&len, &indefinite))
            return e;
        if (!indefinite) {
            if (size - pos < len) {
                pos = size;
                return MemoryStream::END_OF_INPUT;
            }
            pos += len;
            return nullptr;
        }
        if (depth > max_depth)
            return "Values nested more than 64 levels deep in skip_value";
        for (;;) {
            int t = 0;
            if (const char *e = tag(&t))
                return e;
            if (t == 0)
                break;
            if (const char *e = skip_after_tag(depth + 1))
                return e;
        }
        if (const char *e = length(&len, &indefinite))
            return e;
        if (indefinite || len != 0)
            return "List not terminated correctly in read_devnode_list";
        return nullptr;
    }

    const char *skip_value()
    {
        int t = 0;
        if (const char *e = tag(&t))
            return e;
        if (t == 0)
            return "skip_value encountered end of list";
        return skip_after_tag(1);
    }

    const char *skip_to_eol()
    {
        for (;;) {
            int t = 0;
            if (const char *e = tag(&t))
                return e;
            if (t == 0)
                break;
            if (const char *e = skip_after_tag(1))
                return e;
        }
        uint32_t len = 0;
        int indefinite = 0;
        if (const char *e = length(&len, &indefinite))
            return e;
        if (indefinite || len != 0)
            return "List not terminated correctly in skip_to_eol";
        return nullptr;
    }
};
