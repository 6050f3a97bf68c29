/*
 * Checks log_to_syslog by recording the openlog and syslog calls it makes. openlog starts a
 * pending record, syslog completes it and appends it to a vector, and the test compares the
 * recorded options, priority, format and text.
 */
#include "os/log_util.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <syslog.h>
#include <vector>

// This test program's own openlog and syslog take the place of the system's, so the calls can be
// checked without a log daemon.
namespace {

struct LogCall {
    bool opened_with_null_identity;
    int option;
    int facility;
    int priority;
    std::string format;
    std::string text;
};

std::vector<LogCall> calls;
LogCall pending;

} // namespace

extern "C" void openlog(const char *ident, int option, int facility)
{
    pending = LogCall{ident == nullptr, option, facility, -1, "", ""};
}

extern "C" void syslog(int priority, const char *format, ...)
{
    pending.priority = priority;
    pending.format = format;
    va_list args;
    va_start(args, format);
    char buf[256];
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    pending.text = buf;
    calls.push_back(pending);
    // A syslog call with no new openlog before it is recorded with false and -1 here, and so fails
    // the checks on identity, option and facility.
    pending = LogCall{false, -1, -1, -1, "(not opened)", ""};
}

namespace {

TEST(LogUtilTest, LogsTextAsDataAtTheChosenPriority)
{
    calls.clear();
    // Used as a format, this text would make %n write through an argument that was not passed.
    log_to_syslog("started %s %n", 1);
    log_to_syslog("failed", 0);
    ASSERT_EQ(2u, calls.size());
    for (const LogCall &c : calls) {
        EXPECT_TRUE(c.opened_with_null_identity);
        EXPECT_EQ(0, c.option);
        EXPECT_EQ(LOG_DAEMON, c.facility);
        EXPECT_EQ("%s", c.format);
    }
    EXPECT_EQ(LOG_INFO, calls[0].priority);
    EXPECT_EQ("started %s %n", calls[0].text);
    EXPECT_EQ(LOG_ERR, calls[1].priority);
    EXPECT_EQ("failed", calls[1].text);
}

} // namespace
