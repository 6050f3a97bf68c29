// codec/real_value.cpp: the real encoding.
// The text form is exactly what "%e" prints, which is at most a dozen or so characters for
// any double; the 59-byte area is the format's bound, not a guess at the text.

#include "codec/real_value.h"

#include "codec/tags.h"
#include "codec/values_internal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t REAL_MAX_CONTENTS = 59;

double quiet_nan()
{
    const uint64_t bits = 0x7FF8000000000000ULL;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

const char *read_real(be_stream *stream, double *out, int tag)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_REAL, "Wrong tag, expected BE_REAL",
        &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length > REAL_MAX_CONTENTS)
        return "data out of range in read_bool";
    if (length == 0) {
        *out = 0.0;
        return nullptr;
    }
    char contents[REAL_MAX_CONTENTS + 1];
    e = stream->read(stream, contents, length);
    if (e)
        return e;
    contents[length] = '\0';
    switch (static_cast<uint8_t>(contents[0])) {
    case 0x00: {
        double value = strtod(contents + 1, nullptr);
        *out = value;
        // Zero has its own empty form, and text that does not convert also yields 0.0.
        if (value == 0.0)
            return "Zero/non-zero real mismatch";
        return nullptr;
    }
    case 0x40:
        *out = HUGE_VAL;
        return nullptr;
    case 0x41:
        *out = -HUGE_VAL;
        return nullptr;
    case 0x60:
        *out = quiet_nan();
        return nullptr;
    default:
        return "Unsupported real number format revceived";
    }
}

const char *write_real(be_stream *stream, double value)
{
    uint8_t contents[REAL_MAX_CONTENTS + 1];
    uint32_t count;
    if (value != value) {
        contents[0] = 0x60;
        count = 1;
    } else if (!std::isfinite(value)) {
        contents[0] = value > 0 ? 0x40 : 0x41;
        count = 1;
    } else if (value == 0.0) {
        count = 0;
    } else {
        contents[0] = 0x00;
        int written = snprintf(reinterpret_cast<char *>(contents + 1), REAL_MAX_CONTENTS, "%e",
            value);
        if (written < 0 || written > static_cast<int>(REAL_MAX_CONTENTS) - 1)
            return "String representation of double larger than buffer";
        count = static_cast<uint32_t>(written) + 1;
    }
    uint8_t identifier = 0x09;
    const char *e = stream->write(stream, &identifier, 1);
    if (e)
        return e;
    e = write_length(stream, count);
    if (e)
        return e;
    return stream->write(stream, contents, count);
}
