/*
 * Checks the error text helpers, whose results live in shared storage: format_error hands out two
 * buffers in turn, so a result lasts through one further call and is overwritten by the second.
 * The rest covers errno texts and the .tmp and .bak names.
 */
#include "os/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(ErrorTextTest, FormatErrorAlternatesTwoBuffers)
{
    const char *first = format_error("first %d", 1);
    const char *second = format_error("second %s", "x");
    EXPECT_STREQ("first 1", first);
    const char *third = format_error("third");
    EXPECT_EQ(first, third);
    EXPECT_STREQ("third", first);
    EXPECT_STREQ("second x", second);
}

TEST(ErrorTextTest, FormatErrorCutsAt255Characters)
{
    std::string longer(300, 'a');
    const char *text = format_error("%s", longer.c_str());
    EXPECT_EQ(std::string(255, 'a'), text);
}

// The prefix is read while the new text is written, which works because the two lie in different
// buffers.
TEST(ErrorTextTest, FormatErrorChainsOneResultIntoTheNext)
{
    const char *prefix = format_error("Error resolving \"%s\"", "h.invalid");
    EXPECT_STREQ("Error resolving \"h.invalid\": Host name not found",
        format_error("%s: Host name not found", prefix));
}

TEST(ErrorTextTest, LastErrorTextTakesAndResetsErrno)
{
    EXPECT_EQ(-1, open("/nonexistent-dir/x", O_RDONLY));
    EXPECT_STREQ(strerror(ENOENT), last_error_text());
    EXPECT_EQ(0, take_errno());
    // Compares pointers, not texts: errno_string must return strerror's own string.
    EXPECT_EQ(strerror(EEXIST), errno_string(EEXIST));
    EXPECT_STREQ(strerror(EPIPE), error_text(EPIPE));
}

TEST(ErrorTextTest, CompanionNamesAreCutToTheBuffer)
{
    char buf[256];
    EXPECT_EQ(14, tmp_name(buf, sizeof buf, "agent.conf"));
    EXPECT_STREQ("agent.conf.tmp", buf);
    bak_name(buf, sizeof buf, "agent.conf");
    EXPECT_STREQ("agent.conf.bak", buf);

    std::string fits(251, 'p');
    tmp_name(buf, sizeof buf, fits.c_str());
    EXPECT_EQ(fits + ".tmp", buf);
    std::string cut(252, 'p');
    // The result is the untruncated length, 252 + 4 = 256, though only 255 characters fit beside
    // the terminator.
    EXPECT_EQ(256, tmp_name(buf, sizeof buf, cut.c_str()));
    EXPECT_EQ(cut + ".tm", buf);
}

} // namespace
