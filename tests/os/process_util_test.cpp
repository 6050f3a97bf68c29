/*
 * Checks the process helpers against the real process, with elapsed time around sleeps and a child
 * that dies by SIGABRT.
 */
#include "os/process_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <unistd.h>

namespace {

TEST(ProcessUtilTest, ProcessIdIsThisProcess)
{
    EXPECT_EQ(getpid(), process_id());
}

TEST(ProcessUtilTest, SleepSecondsReturnsZeroAndIgnoresNonPositive)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, sleep_seconds(0));
    EXPECT_EQ(0, sleep_seconds(-5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(0, sleep_seconds(1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ProcessUtilDeathTest, FatalAbortEndsWithAbortSignal)
{
    // The abort happens in a child, so the test program lives on; "^$" demands an empty stderr.
    EXPECT_EXIT(fatal_abort(), testing::KilledBySignal(SIGABRT), "^$");
}

} // namespace
