#include "base/prog_name.h"

#include "probe_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgNameTest, RenameBeforeInitialisationIsAnAssertion)
{
    ProbeResult r = run_probe({"rename-before-init"});
    EXPECT_TRUE(r.aborted());
    EXPECT_EQ("Assertion failed: set_prog_name() called before call to init_set_prog_name()\n",
        r.err);
}

// The argument area of "probe rename <name>" is 6 + 7 + the name's length + 1 bytes.
TEST(ProgNameTest, CmdlineShowsTheNewNameAsTheOnlyArgument)
{
    std::string name = "renamed";
    ProbeResult r = run_probe({"rename", name}, {"A=1", "B=22"});
    ASSERT_TRUE(r.exited_ok()) << r.err;
    EXPECT_EQ(name + std::string(6 + 7 + 8 - name.size(), '\0'), r.out);
}

std::string letters(size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; i++)
        s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(ProgNameTest, LongNameIsCutToTheAreaLessTwoBytes)
{
    // "probe" "rename-long" "100": 6 + 12 + 4 = 22 bytes of arguments, the last zero included.
    ProbeResult bare = run_probe({"rename-long", "100"});
    ASSERT_TRUE(bare.exited_ok()) << bare.err;
    EXPECT_EQ(letters(20) + std::string(2, '\0'), bare.out);

    // With "A=1" the area reaches 26 bytes; the name runs past the arguments into it.
    ProbeResult with_env = run_probe({"rename-long", "100"}, {"A=1"});
    ASSERT_TRUE(with_env.exited_ok()) << with_env.err;
    EXPECT_EQ(letters(24), with_env.out.substr(0, with_env.out.find('\0')));
}

TEST(ProgNameTest, EnvironmentSurvivesOverwritingTheStartUpStrings)
{
    ProbeResult r = run_probe({"environment"}, {"PROBE_VALUE=kept value", "OTHER=1"});
    ASSERT_TRUE(r.exited_ok()) << r.err;
    EXPECT_EQ("kept value|kept value|PROBE_VALUE=kept value\n", r.out);
}

} // namespace
