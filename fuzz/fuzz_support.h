#pragma once
// fuzz/fuzz_support.h: what every fuzz target shares: a failed check that ends the run with a
// report (libFuzzer then keeps the input as a crash), and a reader that takes the fuzzer's bytes
// apart into choices and payloads. A target never trusts its input to be well-formed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fuzz_fail(const char *file, int line, const char *what)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}

// Like assert(), but never compiled out and with the place in the report.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition))                                                                        \
            fuzz_fail(__FILE__, __LINE__, #condition);                                           \
    } while (0)

// Two C strings that may be null compare equal when both are null or both hold the same text.
inline bool same_text(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::string(a) == b;
}

// Takes the input apart from the front; once it is used up every take gives zeros or nothing.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size)
    {
    }

    uint8_t byte()
    {
        return pos_ < size_ ? data_[pos_++] : 0;
    }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++)
            value = value << 8 | byte();
        return value;
    }
    // Up to count bytes from the front.
    std::string bytes(size_t count)
    {
        size_t take = count < size_ - pos_ ? count : size_ - pos_;
        std::string out(reinterpret_cast<const char *>(data_ + pos_), take);
        pos_ += take;
        return out;
    }
    // The bytes up to the next separator (which is consumed), or the rest.
    std::string until(char separator)
    {
        std::string out;
        while (pos_ < size_) {
            char c = static_cast<char>(data_[pos_++]);
            if (c == separator)
                break;
            out += c;
        }
        return out;
    }
    std::string rest()
    {
        return bytes(size_ - pos_);
    }
    const uint8_t *here() const
    {
        return data_ + pos_;
    }
    size_t left() const
    {
        return size_ - pos_;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};
