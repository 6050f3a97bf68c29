#pragma once
// base/terminate.h: the process-wide terminate handler, which prints an uncaught exception (of the
// library's tree or a standard one) on standard error before the process aborts.
// A static initialiser of the library installs it before main; every program that links the
// library gets it (the library's link interface keeps that initialiser in the program).

#include <string>

// The first word of /proc/self/cmdline (the program name as started, cut at white space), or the
// empty string when the file cannot be read.
std::string program_name_from_cmdline();

// Writes "<program>: " (when the name is known), then the terminate line for the current
// exception, its what() or describe() line, and aborts. A second entry prints
// "terminate called recursively" and aborts.
[[noreturn]] void terminate_handler();
