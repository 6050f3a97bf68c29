/*
 * Checks that load_library yields a SharedLibrary whose handle can be moved between holders, and
 * that unusable paths end in errors::dlerror with a message naming the path.
 */
#include "base/library.h"

#include "base/exception.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Gives "(loaded)" when nothing is thrown; that text cannot match the expected prefix, so an
// unwanted success fails the test.
std::string load_error(const std::string &path)
{
    try {
        load_library(path);
    } catch (const errors::dlerror &e) {
        return e.message();
    }
    return "(loaded)";
}

TEST(LibraryTest, LoadsASystemLibrary)
{
    SharedLibrary math = load_library("libm.so.6");
    EXPECT_NE(nullptr, math.get());

    // The holder moves its handle along and closes it once.
    SharedLibrary moved = std::move(math);
    EXPECT_EQ(nullptr, math.get());
    EXPECT_NE(nullptr, moved.get());
    SharedLibrary other = load_library("libm.so.6");
    // The target already holds a handle here, so this covers move assignment onto a holder that is
    // not empty.
    other = std::move(moved);
    EXPECT_NE(nullptr, other.get());
}

TEST(LibraryTest, FailuresNameThePathAndTheLoaderText)
{
    TempDir dir;
    dir.write("not_a_library.so", "plain text, no ELF header\n");
    const std::string paths[] = {
        dir.path("missing.so"),
        dir.path("not_a_library.so"),
        dir.root(),
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::string prefix = "Error loading library \"" + path + "\": ";
        std::string message = load_error(path);
        // An assertion rather than an expectation, since the size comparison below means nothing
        // if the prefix is wrong.
        ASSERT_EQ(prefix, message.substr(0, prefix.size()));
        EXPECT_GT(message.size(), prefix.size()) << "the loader's own text follows";
    }
    EXPECT_NE(std::string::npos, load_error(dir.path("missing.so")).find("No such file"));
}

} // namespace
