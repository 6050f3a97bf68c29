// os/process_util.cpp: thin wrappers over the process calls.

#include "os/process_util.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

int process_id()
{
    return static_cast<int>(getpid());
}

int sleep_seconds(long seconds)
{
    if (seconds <= 0)
        return 0;
    timespec left{};
    left.tv_sec = static_cast<time_t>(seconds);
    // nanosleep leaves the remaining time in left when a signal interrupts it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 0;
}

void fatal_abort()
{
    abort();
}
