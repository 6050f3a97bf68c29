#pragma once
// base/exception.h: the exception tree of the base library, system errors and the assertion helper.
// The order of the virtual functions is fixed: destructor, then message(). Never reorder, insert
// or drop one; every class without data of its own is constructed exactly like its base.

#include <ostream>
#include <string>

namespace error {

// Root of the tree; abstract. detail() is empty when the object is made and no code of the
// libraries fills it; it is copied with the object and printed after the message by describe().
class Exception {
public:
    virtual ~Exception();
    virtual std::string message() const = 0;

    const std::string &detail() const
    {
        return detail_;
    }

protected:
    Exception() = default;
    Exception(const Exception &) = default;
    Exception &operator=(const Exception &) = default;

    std::string detail_;
};

// A failed system call; thrown through throw_system_error.
class ESystemError : public Exception {
public:
    explicit ESystemError(const std::string &message);
    ~ESystemError() override;
    std::string message() const override;

private:
    std::string message_;
};

// throw_system_error for ENOENT.
class EFileNotFoundError : public ESystemError {
public:
    explicit EFileNotFoundError(const std::string &message);
    ~EFileNotFoundError() override;
};

// throw_system_error for EEXIST.
class EFileExistsError : public ESystemError {
public:
    explicit EFileExistsError(const std::string &message);
    ~EFileExistsError() override;
};

// Text that does not parse.
class EParseError : public Exception {
public:
    explicit EParseError(const std::string &message);
    ~EParseError() override;
    std::string message() const override;

private:
    std::string message_;
};

// A number parser given the empty string.
class EParseEmptyStringError : public EParseError {
public:
    explicit EParseEmptyStringError(const std::string &message);
    ~EParseEmptyStringError() override;
};

// A time that cannot be represented.
class ERange : public Exception {
public:
    explicit ERange(const std::string &message);
    ~ERange() override;
    std::string message() const override;

private:
    std::string message_;
};

// The full text of an exception: message() followed directly by detail().
std::string describe(const Exception &e);

// Writes describe(e).
std::ostream &operator<<(std::ostream &out, const Exception &e);

} // namespace error

namespace errors {

// A shared library that cannot be loaded.
class dlerror : public error::Exception {
public:
    explicit dlerror(const std::string &message);
    ~dlerror() override;
    std::string message() const override;

private:
    std::string message_;
};

} // namespace errors

// Throws, with the message context + ": " + the system's text for number,
// error::EFileNotFoundError for ENOENT (2), error::EFileExistsError for EEXIST (17) and
// error::ESystemError for any other number.
[[noreturn]] void throw_system_error(int number, const std::string &context);

// Throws error::ESystemError with message.
[[noreturn]] void throw_system_error(const std::string &message);

// A broken invariant: writes "Assertion failed: ", message and a line end to standard error,
// flushed, then ends the process through fatal_abort.
[[noreturn]] void assertion_failed(const std::string &message);
