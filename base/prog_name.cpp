// base/prog_name.cpp: the two records of the process-name area, written by init_set_prog_name and
// read by set_prog_name, unsynchronised like the rest of the process-wide state.

#include "base/prog_name.h"

#include "base/exception.h"

#include <cstring>
#include <unistd.h>

namespace {

char **recorded_argv = nullptr;
char *area_end = nullptr;

} // namespace

void init_set_prog_name(int, char **argv, char **envp)
{
    size_t count = 0;
    while (envp && envp[count])
        count++;
    char **copy = new char *[count + 1];
    for (size_t i = 0; i < count; i++) {
        size_t length = strlen(envp[i]);
        copy[i] = new char[length + 1];
        memcpy(copy[i], envp[i], length + 1);
    }
    copy[count] = nullptr;
    environ = copy;

    recorded_argv = argv;
    area_end = nullptr;
    if (!argv || !argv[0])
        return;
    area_end = argv[0] + strlen(argv[0]);
    for (char **list : {argv + 1, envp}) {
        for (char **p = list; p && *p; p++) {
            if (*p != area_end + 1)
                return;
            area_end = *p + strlen(*p);
        }
    }
}

void set_prog_name(const std::string &name)
{
    if (!recorded_argv)
        assertion_failed("set_prog_name() called before call to init_set_prog_name()");
    if (!area_end)
        return;
    char *start = recorded_argv[0];
    size_t area_length = static_cast<size_t>(area_end - start) + 1;
    size_t limit = area_length >= 2 ? area_length - 2 : 0;
    // Like a bounded string copy: the name ends at its first zero byte, and all the rest of the
    // area up to and including its final zero is cleared.
    size_t kept = strnlen(name.c_str(), limit);
    memcpy(start, name.c_str(), kept);
    memset(start + kept, 0, area_length - kept);
    recorded_argv[1] = nullptr;
}
