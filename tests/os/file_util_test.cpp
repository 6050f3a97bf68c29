/*
 * Checks the file helpers on real files in a temporary directory, then the small text helpers, and
 * finally the wildcard matcher. The matcher is compared with reference_match, a direct recursive
 * version that is easy to verify but slow: first on fixed examples, then on every small input and
 * on random ones. Long inputs go to wildcard_match alone, because the reference could take
 * exponential time on them.
 */
#include "os/file_util.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace {

// The previous backup is replaced, so "older" is lost and just one generation is kept.
TEST(FileUtilTest, ReplaceWithBackupKeepsTheOldFile)
{
    TempDir dir;
    dir.write("agent.conf", "old");
    dir.write("agent.conf.bak", "older");
    dir.write("agent.conf.tmp", "new");
    const char *message = nullptr;
    EXPECT_EQ(1, replace_with_backup(dir.path("agent.conf").c_str(),
                     dir.path("agent.conf.bak").c_str(), dir.path("agent.conf.tmp").c_str(),
                     &message));
    EXPECT_STREQ("No Error", message);
    EXPECT_EQ("new", dir.read("agent.conf"));
    EXPECT_EQ("old", dir.read("agent.conf.bak"));
    EXPECT_FALSE(dir.exists("agent.conf.tmp"));
}

// Without an old file there is nothing to back up, and that does not count as a failure: the
// result is 1 and no backup appears.
TEST(FileUtilTest, ReplaceWithBackupOfAMissingDestIsFullSuccess)
{
    TempDir dir;
    dir.write("new", "n");
    const char *message = nullptr;
    EXPECT_EQ(1, replace_with_backup(dir.path("dest").c_str(), dir.path("bak").c_str(),
                     dir.path("new").c_str(), &message));
    EXPECT_STREQ("No Error", message);
    EXPECT_EQ("n", dir.read("dest"));
    EXPECT_FALSE(dir.exists("bak"));
}

// A result of 0 does not mean that nothing changed. After a failed backup the new file is in place
// all the same, so a caller has to read the message to know which step failed.
TEST(FileUtilTest, ReplaceWithBackupReportsEachFailure)
{
    TempDir dir;
    dir.write("dest", "d");
    const char *message = nullptr;
    // The backup's directory does not exist: the new file still goes in.
    dir.write("new", "n");
    EXPECT_EQ(0, replace_with_backup(dir.path("dest").c_str(), dir.path("no/bak").c_str(),
                     dir.path("new").c_str(), &message));
    EXPECT_STREQ("Failed linking to backup file", message);
    EXPECT_EQ("n", dir.read("dest"));

    // The new file cannot be renamed (it is missing): dest stays, the backup is made.
    EXPECT_EQ(0, replace_with_backup(dir.path("dest").c_str(), dir.path("bak").c_str(),
                     dir.path("missing").c_str(), &message));
    EXPECT_STREQ("Failed renaming new file to destination", message);
    EXPECT_EQ("n", dir.read("dest"));
    EXPECT_EQ("n", dir.read("bak"));

    // Renaming a file over a directory fails: the new file is removed.
    mkdir(dir.path("dir").c_str(), 0700);
    // A file cannot be renamed over a directory, and unlike the missing file above, this one
    // exists and has to be cleaned up.
    dir.write("new2", "x");
    EXPECT_EQ(0, replace_with_backup(dir.path("dir").c_str(), dir.path("bak2").c_str(),
                     dir.path("new2").c_str(), &message));
    EXPECT_STREQ("Failed renaming new file to destination", message);
    EXPECT_FALSE(dir.exists("new2"));
}

TEST(FileUtilTest, RotateNumberedFilesMovesEachCopyUp)
{
    TempDir dir;
    const std::string log = dir.path("log");
    dir.write("log", "0");
    dir.write("log.1", "1");
    dir.write("log.2", "2");
    dir.write("log.3", "3");
    EXPECT_EQ(nullptr, rotate_numbered_files(log.c_str(), 3));
    EXPECT_FALSE(dir.exists("log"));
    EXPECT_EQ("0", dir.read("log.1"));
    EXPECT_EQ("1", dir.read("log.2"));
    EXPECT_EQ("2", dir.read("log.3"));
    EXPECT_FALSE(dir.exists("log.4"));

    // Gaps are skipped silently; count 1 or less does nothing.
    dir.write("log", "new");
    EXPECT_EQ(nullptr, rotate_numbered_files(log.c_str(), 1));
    EXPECT_EQ(nullptr, rotate_numbered_files(log.c_str(), -2));
    EXPECT_EQ("new", dir.read("log"));
}

// Neither absent nor absent.1 exists. The missing numbered copy is passed over, and the error
// comes from the last step, which moves the file itself to absent.1.
TEST(FileUtilTest, RotateNumberedFilesFailsOnlyOnTheLastRename)
{
    TempDir dir;
    const std::string missing = dir.path("absent");
    EXPECT_EQ("Rename failed with code -1, error " + std::string(strerror(ENOENT)),
        rotate_numbered_files(missing.c_str(), 2));
}

TEST(FileUtilTest, FileSizeAndTime)
{
    TempDir dir;
    dir.write("f", "12345");
    int64_t size = -1;
    EXPECT_EQ(nullptr, file_size(dir.path("f").c_str(), &size));
    EXPECT_EQ(5, size);
    utimbuf times = {1000, 123456789};
    ASSERT_EQ(0, utime(dir.path("f").c_str(), &times));
    EXPECT_EQ(123456789, file_mtime(dir.path("f").c_str()));

    const std::string missing = dir.path("missing");
    // A value unlike any result, to show that a failed call leaves the size untouched.
    size = 7;
    EXPECT_EQ("Error retrieving file size for " + missing + ": " + strerror(ENOENT),
        file_size(missing.c_str(), &size));
    EXPECT_EQ(7, size);
    // A missing file gives 0, the same value as a file dated at the epoch.
    EXPECT_EQ(0, file_mtime(missing.c_str()));
}

// The size includes the terminator: 0 writes nothing at all, 1 writes just the terminator, and 8
// keeps seven characters of a longer text.
TEST(FileUtilTest, CopyBounded)
{
    char buf[8];
    memset(buf, 'z', sizeof buf);
    copy_bounded(buf, "abc", 0);
    EXPECT_EQ('z', buf[0]);
    copy_bounded(buf, "abc", 1);
    EXPECT_EQ('\0', buf[0]);
    EXPECT_EQ('z', buf[1]);
    copy_bounded(buf, "abcdefghij", sizeof buf);
    EXPECT_STREQ("abcdefg", buf);
    copy_bounded(buf, "ab", sizeof buf);
    EXPECT_STREQ("ab", buf);
}

// Leading white space is skipped and counts as consumed even when no digits follow. In "  42x" the
// end is 4, past two spaces and two digits; in " \t-5" it is 2, at the minus sign, which is not
// accepted. The end pointer may be null.
TEST(FileUtilTest, ParseUint)
{
    const char *end = nullptr;
    const char *text = "  42x";
    EXPECT_EQ(42u, parse_uint(text, &end));
    EXPECT_EQ(text + 4, end);
    text = "   ";
    EXPECT_EQ(0u, parse_uint(text, &end));
    EXPECT_EQ(text + 3, end);
    text = " \t-5";
    EXPECT_EQ(0u, parse_uint(text, &end));
    EXPECT_EQ(text + 2, end);
    EXPECT_EQ(18446744073709551615u, parse_uint("18446744073709551615", nullptr));
    // The text is 2 to the power 64, one more than 64 bits hold, so the value wraps to 0 without
    // an error.
    EXPECT_EQ(0u, parse_uint("18446744073709551616", nullptr)); // wraps
    EXPECT_EQ(7u, parse_uint("\n\v\f\r007 8", nullptr));
}

// The matcher as first designed: at a "*", try the rest of the pattern here, the same "*" one
// byte further, and the rest one byte further. Exponential on some inputs; the reference only.
int reference_match(const char *text, const char *pattern)
{
    // At the end of the text only stars can still match, since each of them may stand for nothing.
    if (!*text) {
        while (*pattern == '*')
            pattern++;
        return *pattern == '\0';
    }
    if (*pattern == '*')
        return reference_match(text, pattern + 1) || reference_match(text + 1, pattern) ||
               reference_match(text + 1, pattern + 1);
    // A backslash has no special meaning here; it matches itself like any other byte, which is why
    // "a\\*c" does not match "a*c" in the examples.
    if (*pattern && (*pattern == '?' || *pattern == *text))
        return reference_match(text + 1, pattern + 1);
    return 0;
}

TEST(WildcardMatchTest, Examples)
{
    struct Case {
        const char *text, *pattern;
        int match;
    };
    const Case cases[] = {
        {"abc", "a*c", 1},
        {"abc", "a?c", 1},
        {"abc", "*", 1},
        {"abc", "abc*", 1},
        {"abc", "ab", 0},
        {"abc", "a?", 0},
        {"abc", "a*d", 0},
        {"", "", 1},
        {"", "**", 1},
        {"", "?", 0},
        {"a", "", 0},
        {"ABC", "abc", 0},
        {"a*c", "a\\*c", 0},
        {"mississippi", "m*iss*pi", 1},
        {"mississippi", "m*iss*ppix", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(c.match, wildcard_match(c.text, c.pattern));
        EXPECT_EQ(c.match, reference_match(c.text, c.pattern));
    }
}

// Writes n in base letters, lowest digit first, with the alphabet as digits: n = 6 with length 3
// over "ab" has the digits 0, 1, 1 and gives "abb". Counting n from 0 up to letters to the power
// length yields each word of that length once.
std::string nth_word(size_t n, size_t length, const char *alphabet, size_t letters)
{
    std::string word;
    for (size_t i = 0; i < length; i++) {
        word += alphabet[n % letters];
        n /= letters;
    }
    return word;
}

TEST(WildcardMatchTest, AgreesWithTheReferenceOnEverySmallInput)
{
    // Every text up to 5 bytes over {a, b} against every pattern up to 5 bytes over {a, b, ?, *}.
    size_t compared = 0;
    // The count is the number of words of the current length, so it grows with the length: by 2
    // for texts and by 4 for patterns.
    for (size_t text_length = 0, text_count = 1; text_length <= 5; text_length++, text_count *= 2) {
        for (size_t t = 0; t < text_count; t++) {
            const std::string text = nth_word(t, text_length, "ab", 2);
            for (size_t pattern_length = 0, pattern_count = 1; pattern_length <= 5;
                 pattern_length++, pattern_count *= 4) {
                for (size_t p = 0; p < pattern_count; p++) {
                    const std::string pattern = nth_word(p, pattern_length, "ab?*", 4);
                    ASSERT_EQ(reference_match(text.c_str(), pattern.c_str()),
                        wildcard_match(text.c_str(), pattern.c_str()))
                        << '"' << text << "\" ~ \"" << pattern << '"';
                    compared++;
                }
            }
        }
    }
    // Guards against loops that silently skip work. There are 1+2+4+8+16+32 = 63 texts and
    // 1+4+16+64+256+1024 = 1365 patterns, the empty word included in both.
    EXPECT_EQ(63u * 1365u, compared);
}

TEST(WildcardMatchTest, AgreesWithTheReferenceOnRandomInputs)
{
    // The fixed seed and the plain remainders make the inputs the same in each run, so a failure
    // can be repeated.
    std::mt19937 random(20240611);
    const char text_bytes[] = "abc";
    // The doubled wildcards make four of the seven choices a "?" or "*". Without enough of them,
    // random patterns would rarely match.
    const char pattern_bytes[] = "abc??**";
    int matches = 0;
    for (int round = 0; round < 20000; round++) {
        // Texts have 0 to 12 bytes and patterns 0 to 8, short enough for the reference to finish.
        std::string text(random() % 13, ' ');
        for (char &c : text)
            c = text_bytes[random() % 3];
        std::string pattern(random() % 9, ' ');
        for (char &c : pattern)
            c = pattern_bytes[random() % 7];
        const int expected = reference_match(text.c_str(), pattern.c_str());
        ASSERT_EQ(expected, wildcard_match(text.c_str(), pattern.c_str()))
            << '"' << text << "\" ~ \"" << pattern << '"';
        // The reference returns 0 or 1, so the sum counts the matches. The bounds below keep the
        // test from passing on inputs that nearly all end the same way.
        matches += expected;
    }
    // Both outcomes are well represented.
    EXPECT_GT(matches, 2000);
    EXPECT_LT(matches, 18000);
}

// The run holds no "b", so the match must fail, but a matcher that retries each star at each
// position would first go through a huge number of ways to place them. The second pattern check
// adds the "b" and must succeed.
TEST(WildcardMatchTest, ManyStarsAgainstALongRunFinish)
{
    const std::string run(200, 'a');
    EXPECT_EQ(0, wildcard_match(run.c_str(), "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_EQ(1, wildcard_match((run + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_EQ(0, wildcard_match(run.c_str(), "*a*a*a*a*a*a*a*a*b"));
}

} // namespace
