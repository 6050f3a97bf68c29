/*
 * Checks what the terminate handler prints when a program dies. The failing paths run in the probe
 * program, since an abort would take the test runner down with it, and its whole error output is
 * compared. The final test instead calls program_name_from_cmdline in this process.
 */
#include "base/terminate.h"

#include "probe_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct TerminateCase {
    const char *name;
    std::vector<std::string> args;
    std::string err;
};

TEST(TerminateTest, UncaughtExceptionsPrintTheirLinesAndAbort)
{
    // Taken from strerror because the wording depends on the C library. The probe gets the numbers
    // 2 and 1, which are ENOENT and EPERM on Linux.
    const std::string enoent = strerror(ENOENT);
    const std::string eperm = strerror(EPERM);
    // In the reentered case the type line is printed before message() is asked for the text;
    // message() calls std::terminate, and that nested entry prints the second line.
    const TerminateCase cases[] = {
        {"file_not_found", {"throw-system", "2", "open x"},
            "probe: terminate called after throwing an instance of 'error::EFileNotFoundError'\n"
            "  error: open x: " + enoent + "\n"},
        {"system_error", {"throw-system", "1", "chown y"},
            "probe: terminate called after throwing an instance of 'error::ESystemError'\n"
            "  error: chown y: " + eperm + "\n"},
        {"detail_printed", {"throw-detailed"},
            "probe: terminate called after throwing an instance of "
            "'(anonymous namespace)::DetailedError'\n"
            "  error: bad input (line 3)\n"},
        {"standard", {"throw-std"},
            "probe: terminate called after throwing an instance of 'std::runtime_error'\n"
            "  what(): boom\n"},
        {"integer", {"throw-int"}, "probe: terminate called after throwing an instance of 'int'\n"},
        {"pointer_star_dropped", {"throw-pointer"},
            "probe: terminate called after throwing an instance of 'char const*'\n"},
        {"no_exception", {"terminate"}, "probe: terminate called without an active exception\n"},
        {"reentered", {"reenter"},
            "probe: terminate called after throwing an instance of "
            "'(anonymous namespace)::ReenteringError'\n"
            "probe: terminate called recursively\n"},
    };
    for (const TerminateCase &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeResult r = run_probe(c.args);
        EXPECT_TRUE(r.aborted()) << r.status;
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
    }
}

TEST(TerminateTest, PrefixIsTheStartNameCutAtWhiteSpace)
{
    // The program started is still BASE_PROBE_PATH; only argv[0] differs. Its blank after
    // "/opt/my" is where the prefix ends.
    ProbeResult r = run_program(BASE_PROBE_PATH, {"/opt/my tools/probe", "throw-int"}, {});
    EXPECT_TRUE(r.aborted());
    EXPECT_EQ("/opt/my: terminate called after throwing an instance of 'int'\n", r.err);
}

TEST(TerminateTest, ProgramNameOfThisProcess)
{
    std::string name = program_name_from_cmdline();
    // Looks for a part of the name, as the path in front depends on how the tests were started.
    EXPECT_NE(std::string::npos, name.find("base_tests")) << name;
}

} // namespace
