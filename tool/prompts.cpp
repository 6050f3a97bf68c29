// tool/prompts.cpp: yes/no questions on the standard streams, and a no-echo terminal read.
// Answers are short (the callers pass 8 bytes), so the stdio line read is enough; the rest of a
// longer line deliberately stays buffered for the next question.

#include "tool/prompts.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Ends the answer at the first NUL, line feed or carriage return among the first limit bytes.
void end_answer(char *buf, size_t limit)
{
    size_t i = 0;
    while (i < limit && buf[i] != '\0' && buf[i] != '\n' && buf[i] != '\r')
        i++;
    buf[i] = '\0';
}

} // namespace

const char *input_line(char *buf, size_t size, const char *prompt)
{
    fputs(prompt, stdout);
    fflush(stdout);
    if (size == 0)
        return "fgets returned error";
    int count = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (!fgets(buf, count, stdin))
        return "fgets returned error";
    end_answer(buf, static_cast<size_t>(count) - 1);
    return nullptr;
}

const char *read_tty_noecho(char *buf, size_t size, const char *prompt)
{
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "Error opening /dev/tty";
    struct termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return "tcgetattr returned error";
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
    quiet.c_lflag |= ICANON;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
        close(fd);
        return "tcsetattr returned error";
    }

    const char *result = nullptr;
    size_t length = strlen(prompt);
    ssize_t written = write(fd, prompt, length);
    if (written < 0 || static_cast<size_t>(written) < length) {
        result = "write returned error";
    } else {
        size_t limit = size > 0 ? size - 1 : 0;
        ssize_t got = limit > 0 ? read(fd, buf, limit) : 0;
        if (got < 0) {
            result = "read returned error";
        } else if (got == 0) {
            result = "read returned 0";
        } else {
            buf[got] = '\0';
            end_answer(buf, static_cast<size_t>(got));
            if (write(fd, "\n", 1) != 1)
                result = "write returned error";
        }
    }

    if (tcsetattr(fd, TCSAFLUSH, &saved) != 0) {
        close(fd);
        return "tcsetattr returned error";
    }
    if (close(fd) != 0)
        return "close returned error";
    return result;
}
