#pragma once
// base/prog_name.h: the process-name area, so that a program can change the name the system shows
// for it (/proc/self/cmdline, ps). Call init_set_prog_name once, early in main, while the process
// has a single thread; it moves the environment out of the area.

#include <string>

// Copies every environment string of envp to storage of its own and makes that the process's
// environment, so that the strings the system placed at start-up may be overwritten; records
// argv and the end of the area. argc is not used. The copies are never released; allocation
// failure throws std::bad_alloc.
//
// The area runs from the first argument's text over the strings that follow it back to back in
// memory: the argument strings, then the environment strings, up to the terminating zero of the
// last of them (the last argument's when there is no environment). The walk stops at the first
// string that does not follow its predecessor directly, so the area never leaves the texts the
// system placed there.
void init_set_prog_name(int argc, char **argv, char **envp);

// Overwrites the area with name, zero-filled, and ends the recorded argument vector after its
// first entry, so that the process shows a single argument. At most (area length - 2) bytes of
// name are kept, counting the area's final zero in its length. Before init_set_prog_name this is
// a broken invariant and ends the process.
void set_prog_name(const std::string &name);
