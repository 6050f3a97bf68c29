#pragma once
// os/error_text.h: the error-text convention, the system error number and companion file names.
// An operation that can fail returns const char*: null for success, otherwise a message ready to
// print (a literal, a format_error result or a static buffer of the operation). Never free it.

#include <cstddef>
#include <string>

// Formats into the next of two static 256-byte buffers, used alternately, so a result stays valid
// across exactly one further call. Output longer than 255 characters is cut.
// The format must be a literal: outside text goes in through %s.
const char *format_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Returns the current errno and resets it to 0.
int take_errno();

// The system's text for take_errno(); so it resets errno as well.
const char *last_error_text();

// The system's text for an error number.
const char *error_text(int number);

// The system's text for an error number, as a string object.
std::string errno_string(int number);

// Write "<path>.tmp" / "<path>.bak" into buf, cut to size - 1 characters and terminated (nothing
// is written when size is 0). Return the length the full name has, as snprintf does.
int tmp_name(char *buf, size_t size, const char *path);
int bak_name(char *buf, size_t size, const char *path);
