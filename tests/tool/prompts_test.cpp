/*
 * Checks how input_line splits input into answers and how read_tty_noecho treats the terminal. The
 * input_line tests feed a string to a child process through answers() and compare everything the
 * child printed, prompts included. For read_tty_noecho, run_on_pty plays the user: it waits for
 * the prompt, types the answer, then collects the child's report and the screen text for the test
 * to compare.
 */
#include "tool/prompts.h"

#include "tests/support/forked_child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Asks the given number of questions with an 8-byte buffer, printing each answer in brackets
// (or the error text in braces).
std::string answers(const std::string &input, int questions)
{
    return run_in_child(input, [questions] {
               for (int i = 0; i < questions; i++) {
                   char buf[8];
                   // Bytes that input_line leaves unset show up as X in the printed answer.
                   memset(buf, 'X', sizeof buf);
                   const char *e = input_line(buf, sizeof buf, "Q? ");
                   if (e)
                       printf("{%s}", e);
                   else
                       printf("[%s]", buf);
               }
           })
        .out;
}

struct PromptCase {
    const char *name;
    const char *input;
    int questions;
    const char *output;
};

// An 8-byte buffer holds seven characters and the terminating NUL, and what does not fit stays for
// the next question: "yesterday" gives "yesterd", then "ay".
const PromptCase kPromptCases[] = {
    {"plain_yes", "y\n", 1, "Q? [y]"},
    {"crlf_answer", "y\r\n", 1, "Q? [y]"},
    {"empty_line", "\n", 1, "Q? []"},
    {"carriage_return_ends_answer", "ab\rcd\n", 1, "Q? [ab]"},
    {"exactly_seven", "1234567\n\n", 2, "Q? [1234567]Q? []"},
    {"yesterday_splits", "yesterday\nno\n", 3, "Q? [yesterd]Q? [ay]Q? [no]"},
    {"no_line_end_at_eof", "y", 2, "Q? [y]Q? {fgets returned error}"},
    {"end_of_input", "", 2, "Q? {fgets returned error}Q? {fgets returned error}"},
};

TEST(PromptsTest, InputLineThroughPipes)
{
    for (const PromptCase &c : kPromptCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.output, answers(c.input, c.questions));
    }
}

TEST(PromptsTest, InputLineStopsAtEmbeddedNul)
{
    // The explicit length keeps the bytes after the NUL; construction from the bare literal would
    // stop at "a".
    std::string input("a\0b\n", 4);
    EXPECT_EQ("Q? [a]", answers(input, 1));
}

// Runs read_tty_noecho in a child whose controlling terminal is a fresh pseudo-terminal; the
// child reports its result and whether echo came back on through a pipe.
struct TtyRun {
    std::string screen; // what the terminal showed
    std::string report; // the child's result line
};

// If the pipe or the fork fails, both strings come back empty and the caller's comparisons fail.
TtyRun run_on_pty(const std::string &typed)
{
    TtyRun run;
    int report_pipe[2];
    if (pipe(report_pipe) != 0)
        return run;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        close(report_pipe[0]);
        char buf[16];
        const char *e = read_tty_noecho(buf, sizeof buf, "Secret: ");
        struct termios now;
        // forkpty made the pseudo-terminal the child's standard input, so descriptor 0 shows the
        // echo flag as read_tty_noecho left it.
        tcgetattr(0, &now);
        std::string line = e ? std::string("error ") + e : std::string("ok ") + buf;
        line += (now.c_lflag & ECHO) ? " echo-on" : " echo-off";
        if (write(report_pipe[1], line.data(), line.size()) < 0)
            _exit(2);
        // _exit skips the exit handlers and stdio buffers inherited from the test process.
        _exit(0);
    }
    // With the parent's copy of the write end closed, the child's exit ends the report loop below
    // at once instead of after the 5-second poll.
    close(report_pipe[1]);
    if (pid < 0) {
        close(report_pipe[0]);
        return run;
    }
    char buf[256];
    auto drain = [&](const char *until) {
        // At most 100 polls of 100 ms, so a silent child holds the test for about ten seconds.
        for (int i = 0; i < 100 && run.screen.find(until) == std::string::npos; i++) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            ssize_t got = read(master, buf, sizeof buf);
            if (got <= 0)
                break;
            run.screen.append(buf, static_cast<size_t>(got));
        }
    };
    drain("Secret: ");
    // The prompt is written after the attributes changed, so echo is already off.
    if (write(master, typed.data(), typed.size()) < 0)
        perror("write");
    for (;;) {
        pollfd p = {report_pipe[0], POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        ssize_t got = read(report_pipe[0], buf, sizeof buf);
        if (got <= 0)
            break;
        run.report.append(buf, static_cast<size_t>(got));
    }
    drain("\n");
    close(report_pipe[0]);
    close(master);
    int status;
    waitpid(pid, &status, 0);
    return run;
}

TEST(PromptsTest, ReadTtyNoEchoHidesTheAnswerAndRestoresEcho)
{
    TtyRun run = run_on_pty("hunter2\n");
    EXPECT_EQ("ok hunter2 echo-on", run.report);
    EXPECT_EQ(std::string::npos, run.screen.find("hunter2"));
    EXPECT_EQ(0u, run.screen.find("Secret: "));
    // The prompt fills positions 0 to 7, so the newline must come after it.
    EXPECT_NE(std::string::npos, run.screen.find('\n', 8));
}

TEST(PromptsTest, ReadTtyNoEchoWithoutControllingTerminal)
{
    ChildOutput child = run_in_child("", [] {
        // The new session has no controlling terminal, so opening /dev/tty fails even when the
        // tests are started from a terminal.
        setsid();
        char buf[8];
        printf("%s", read_tty_noecho(buf, sizeof buf, "x"));
    });
    EXPECT_EQ("Error opening /dev/tty", child.out);
}

} // namespace
