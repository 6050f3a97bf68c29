#pragma once
// tests/tool/run_tool.h: runs the built pravik and pravik-standin programs for the end-to-end
// tests. Every wait is bounded; a program still running at its limit is killed.
// PRAVIK_TOOL_WRAPPER, when set, is a command (words split at spaces) that every run of pravik
// goes through, such as a memory checker that fails the run with a non-zero exit status.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1; // exit status; -1 when it did not exit by itself in time
};

inline int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// argv, behind the words of PRAVIK_TOOL_WRAPPER when it runs pravik.
inline std::vector<std::string> wrapped_command(const std::vector<std::string> &argv)
{
    const char *wrapper = getenv("PRAVIK_TOOL_WRAPPER");
    if (!wrapper || !*wrapper || argv.empty() || argv[0] != PRAVIK_BINARY)
        return argv;
    std::vector<std::string> command;
    std::istringstream words(wrapper);
    std::string word;
    while (words >> word)
        command.push_back(word);
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// A started program with pipes on its standard streams.
class Program {
public:
    Program(const std::vector<std::string> &given, const std::string &input)
    {
        const std::vector<std::string> argv = wrapped_command(given);
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        // Inputs are a few answers: they fit the pipe at once.
        if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
            ADD_FAILURE() << "cannot write the program's input";
        close(in[1]);
    }
    ~Program()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            int status;
            waitpid(pid_, &status, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const
    {
        return pid_;
    }
    const ProgramRun &so_far() const
    {
        return run_;
    }

    // Collects output until stdout holds wanted (or, with wanted empty, until both streams end),
    // at most until deadline. True when the condition was met.
    bool collect(int64_t deadline, const std::string &wanted = "")
    {
        while (out_ >= 0 || err_ >= 0) {
            if (!wanted.empty() && run_.out.find(wanted) != std::string::npos)
                return true;
            pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            int64_t left = deadline - steady_ms();
            if (left <= 0 || poll(p, 2, static_cast<int>(left)) <= 0)
                return false;
            for (int i = 0; i < 2; i++) {
                if (!p[i].revents)
                    continue;
                int &fd = i == 0 ? out_ : err_;
                char buf[4096];
                ssize_t got = read(fd, buf, sizeof buf);
                if (got <= 0) {
                    close(fd);
                    fd = -1;
                    continue;
                }
                (i == 0 ? run_.out : run_.err).append(buf, static_cast<size_t>(got));
            }
        }
        return wanted.empty() || run_.out.find(wanted) != std::string::npos;
    }

    // Waits for the end, killing the program at the deadline.
    ProgramRun finish(int64_t deadline)
    {
        collect(deadline);
        int status = 0;
        pid_t done = 0;
        while (pid_ > 0 && done == 0 && steady_ms() < deadline) {
            done = waitpid(pid_, &status, WNOHANG);
            if (done == 0)
                usleep(5000);
        }
        if (done == pid_) {
            reaped_ = true;
            if (WIFEXITED(status))
                run_.status = WEXITSTATUS(status);
        }
        return run_;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_ = -1;
    int err_ = -1;
    ProgramRun run_;
};

inline ProgramRun run_program(const std::vector<std::string> &argv, const std::string &input = "",
                              int limit_ms = 30000)
{
    Program p(argv, input);
    return p.finish(steady_ms() + limit_ms);
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A pravik-standin run: started with the given options (plus --record), it reports its port.
class Standin {
public:
    Standin(const std::string &record_path, std::vector<std::string> options)
        : record_path_(record_path)
    {
        std::vector<std::string> argv = {STANDIN_BINARY, "--record", record_path,
                                         "--idle-timeout", "30"};
        argv.insert(argv.end(), options.begin(), options.end());
        program_.reset(new Program(argv, ""));
        if (!program_->collect(steady_ms() + 10000, "\n"))
            return;
        unsigned port = 0;
        if (sscanf(program_->so_far().out.c_str(), "port %u", &port) == 1)
            port_ = static_cast<uint16_t>(port);
    }
    ~Standin()
    {
        stop();
    }
    Standin(const Standin &) = delete;
    Standin &operator=(const Standin &) = delete;

    uint16_t port() const
    {
        return port_;
    }
    // Ends the server (a signal, if it has not exited by itself) and returns its record.
    std::string record()
    {
        stop();
        return read_file(record_path_);
    }
    // The recv() chunks of one connection, as hex lines.
    std::vector<std::string> received(int connection)
    {
        std::vector<std::string> chunks;
        std::istringstream lines(record());
        std::string line;
        int current = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("connection ", 0) == 0)
                current = atoi(line.c_str() + 11);
            else if (current == connection && line.rfind("recv ", 0) == 0)
                chunks.push_back(line.substr(line.find(':') + 2));
        }
        return chunks;
    }
    pid_t pid() const
    {
        return program_->pid();
    }

private:
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        // A server told how many connections to take has usually exited already.
        if (program_->pid() > 0)
            kill(program_->pid(), SIGTERM);
        program_->finish(steady_ms() + 10000);
    }

    std::string record_path_;
    std::unique_ptr<Program> program_;
    uint16_t port_ = 0;
    bool stopped_ = false;
};
