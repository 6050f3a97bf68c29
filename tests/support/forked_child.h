#pragma once
// tests/support/forked_child.h: runs a function in a forked child with the given bytes on its
// standard input and returns everything it wrote to standard output. For code that talks to the
// console through stdio; the child never returns into the test framework.

#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildOutput {
    std::string out;
    int status = -1; // exit status, or -1 if the child did not exit normally in time
};

inline ChildOutput run_in_child(const std::string &input, const std::function<void()> &body,
                                int timeout_ms = 10000)
{
    ChildOutput result;
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0)
        return result;
    if (pipe(out_pipe) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return result;
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        clearerr(stdin);
        body();
        fflush(stdout);
        _exit(0);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Console inputs are small: they fit the pipe without waiting for the child.
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0)
        perror("write");
    close(in_pipe[1]);
    char buf[4096];
    for (;;) {
        pollfd p = {out_pipe[0], POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            break;
        ssize_t got = read(out_pipe[0], buf, sizeof buf);
        if (got <= 0)
            break;
        result.out.append(buf, static_cast<size_t>(got));
    }
    close(out_pipe[0]);
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; done == 0 && waited < timeout_ms; waited += 10) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            usleep(10000);
    }
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}
