// os/error_text.cpp: format_error's alternating buffers and the errno helpers.
// Two buffers let a caller pass one result into the next call (a prefix, then the full text).

#include "os/error_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

char format_buffers[2][256];
int next_buffer = 0;

} // namespace

const char *format_error(const char *format, ...)
{
    char *out = format_buffers[next_buffer];
    next_buffer ^= 1;
    va_list args;
    va_start(args, format);
    vsnprintf(out, sizeof format_buffers[0], format, args);
    va_end(args);
    return out;
}

int take_errno()
{
    int number = errno;
    errno = 0;
    return number;
}

const char *last_error_text()
{
    return error_text(take_errno());
}

const char *error_text(int number)
{
    return strerror(number);
}

std::string errno_string(int number)
{
    return error_text(number);
}

int tmp_name(char *buf, size_t size, const char *path)
{
    return snprintf(buf, size, "%s.tmp", path);
}

int bak_name(char *buf, size_t size, const char *path)
{
    return snprintf(buf, size, "%s.bak", path);
}
