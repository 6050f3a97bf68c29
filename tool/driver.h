#pragma once
// tool/driver.h: the tester's entry point: argument checks, the test and configure flows with all
// their console output and verdicts, and the exit status.

// Runs one pass with main's arguments (argv[0] is the program). Returns the exit status: 0 for
// every completed run, whatever the servers answered; 1 for argument, configuration, discovery,
// prompt, memory and update failures. Writes to standard output, and the argument errors to
// standard error; flushes standard output before every step that can block.
int run_pravik(int argc, char **argv);

// Writes the usage line to standard error.
void print_usage();
