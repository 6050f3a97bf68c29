/*
 * Forks a child whose output and error streams go into two pipes, and drains both in one poll
 * loop, so a child that fills one pipe is not stuck while the parent waits on the other. run_probe
 * adds the program name in front of the arguments and calls run_program, and the tests then ask
 * the returned ProbeResult how the child ended.
 */
#pragma once
// Runs a helper program with a chosen argument vector (argv[0] included) and environment, and
// collects its standard output, standard error and wait status. Bounded: a child still running
// after ten seconds is killed.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProbeResult {
    // Stays -1 when a pipe cannot be made; on Linux that value reads as neither an exit nor a
    // death by signal, so both checks below return false.
    int status = -1;
    std::string out;
    std::string err;

    bool aborted() const
    {
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    }
    bool exited_ok() const
    {
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

inline ProbeResult run_program(const std::string &path, const std::vector<std::string> &args,
    const std::vector<std::string> &env)
{
    ProbeResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0)
        return result;
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    // These pointers borrow the strings in args, which outlive the execve call; the list must end
    // in a null pointer.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        execve(path.c_str(), argv.data(), envp.data());
        // Reached when execve fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // The parent must drop its write ends, or read would not report end of file and the loop would
    // run until the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 100 ms limit lets the loop look at the deadline again even when the child is silent.
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; i++) {
            // A closed pipe with nothing left in it may report POLLHUP without POLLIN, so hang-ups
            // must lead to the read that sees end of file.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, and the cleanup below uses the same mark to
                // avoid closing twice.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    if (open_count > 0)
        kill(pid, SIGKILL);
    waitpid(pid, &result.status, 0);
    return result;
}

// The probe program built beside the tests, started as "probe".
inline ProbeResult run_probe(const std::vector<std::string> &args,
    const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {"probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(BASE_PROBE_PATH, argv, env);
}
