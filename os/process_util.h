#pragma once
// os/process_util.h: the process id, sleeping, and the stop for impossible states.
// None of these keeps state between calls.

// The calling process's id.
int process_id();

// Sleeps that many whole seconds when seconds is positive (resuming after signals until the time
// has passed); does nothing otherwise. Returns 0.
int sleep_seconds(long seconds);

// Ends the process at once with the abnormal-termination signal (SIGABRT): no exit handlers, no
// flushing of buffered output. The base library calls it for broken invariants.
[[noreturn]] void fatal_abort();
