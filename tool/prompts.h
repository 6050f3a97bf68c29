#pragma once
// tool/prompts.h: the console questions: a prompt on standard output and one short answer line.
// Both return null on success or a literal error text, and always leave buf terminated on success.

#include <cstddef>

// Writes prompt to standard output, flushes it and reads one line of at most size - 1 characters
// from standard input. The answer ends at the first NUL, line feed or carriage return. A longer
// line is split: its rest stays in standard input as the start of the next answer. Returns
// "fgets returned error" at end of input, on a read error, or when size is 0.
const char *input_line(char *buf, size_t size, const char *prompt);

// Reads one line of at most size - 1 bytes from the controlling terminal with echo off, after
// writing prompt there, then writes the line feed the user's Enter did not echo. The terminal's
// attributes are restored on every path after they were changed.
const char *read_tty_noecho(char *buf, size_t size, const char *prompt);
