#pragma once
// base/time_internal.h: arithmetic shared by Time and TimeSpan.
// Seconds add and subtract with 64-bit wrap-around (the saturation rules look at the wrapped
// result), computed on unsigned values so that the wrap is defined behaviour.

#include <cstdint>

namespace time_detail {

constexpr int64_t wrap_add(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

constexpr int64_t wrap_sub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Seconds as a double to (sec, usec): sec = floor(x), usec = the fraction in microseconds,
// truncated. A fraction that rounds up to a whole second is carried into sec, so usec stays
// within 0 to 999999. NaN gives (0, 0); values beyond the 64-bit range give its limits.
void split_seconds(double x, int64_t &sec, int64_t &usec);

} // namespace time_detail
