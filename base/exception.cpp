// base/exception.cpp: the exception classes, their vtables and type information live here, so
// that every program sees one copy of each.

#include "base/exception.h"

#include "os/error_text.h"
#include "os/process_util.h"

#include <cerrno>
#include <cstdio>

namespace error {

Exception::~Exception() = default;

ESystemError::ESystemError(const std::string &message) : message_(message)
{
}

ESystemError::~ESystemError() = default;

// Returned by value, so the caller's text stays valid after the exception is gone.
std::string ESystemError::message() const
{
    return message_;
}

// Only the type differs from ESystemError, whose message() is inherited. A handler for the base
// catches this as well, so a handler for this class must come first.
EFileNotFoundError::EFileNotFoundError(const std::string &message) : ESystemError(message)
{
}

EFileNotFoundError::~EFileNotFoundError() = default;

EFileExistsError::EFileExistsError(const std::string &message) : ESystemError(message)
{
}

EFileExistsError::~EFileExistsError() = default;

EParseError::EParseError(const std::string &message) : message_(message)
{
}

EParseError::~EParseError() = default;

std::string EParseError::message() const
{
    return message_;
}

// Still an EParseError, so code that catches parse errors in general also receives this one.
EParseEmptyStringError::EParseEmptyStringError(const std::string &message) : EParseError(message)
{
}

EParseEmptyStringError::~EParseEmptyStringError() = default;

// Derives directly from Exception; handlers for EParseError or ESystemError do not catch it.
ERange::ERange(const std::string &message) : message_(message)
{
}

ERange::~ERange() = default;

std::string ERange::message() const
{
    return message_;
}

// Takes the root class by reference, so message() resolves to the thrown object's own override.
std::string describe(const Exception &e)
{
    return e.message() + e.detail();
}

std::ostream &operator<<(std::ostream &out, const Exception &e)
{
    return out << describe(e);
}

} // namespace error

namespace errors {

dlerror::dlerror(const std::string &message) : message_(message)
{
}

dlerror::~dlerror() = default;

std::string dlerror::message() const
{
    return message_;
}

} // namespace errors

// The error number is an argument and errno is not read here, so work done while building context
// cannot change which class is thrown.
void throw_system_error(int number, const std::string &context)
{
    std::string message = context + ": " + errno_string(number);
    if (number == ENOENT)
        throw error::EFileNotFoundError(message);
    if (number == EEXIST)
        throw error::EFileExistsError(message);
    throw error::ESystemError(message);
}

void throw_system_error(const std::string &message)
{
    throw error::ESystemError(message);
}

void assertion_failed(const std::string &message)
{
    std::string line = "Assertion failed: " + message + "\n";
    // Written by length, so a zero byte inside message does not cut the line short.
    fwrite(line.data(), 1, line.size(), stderr);
    // Flushed before fatal_abort, so the text does not depend on stream cleanup as the process
    // ends.
    fflush(stderr);
    fatal_abort();
}
