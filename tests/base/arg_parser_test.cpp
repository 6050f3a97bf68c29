/*
 * Runs both forms of parse_arguments, the one taking a count and an array and the one taking a
 * single string, against lists of allowed keys. Both return the accepted words as a set, so order
 * and repeats vanish, and both throw EParseError at an unknown word. The tables pin where they
 * differ: the array form reports the first bad word whole, the string form the smallest bad key
 * without its value.
 */
#include "base/arg_parser.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Words = std::set<std::string>;

struct VectorCase {
    const char *name;
    std::vector<const char *> words; // after the program path
    std::vector<const char *> allowed;
    // Passes a null list, which accepts every word; an empty list rejects every word.
    bool null_allowed;
    Words result;
    const char *error;
};

// Builds the arguments as main would get them: program path first, null pointer last.
Words run_vector(const VectorCase &c)
{
    std::vector<const char *> argv = {"/usr/bin/prog"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back(nullptr);
    std::vector<const char *> allowed = c.allowed;
    allowed.push_back(nullptr);
    // The count leaves out the closing null: one word makes three entries and a count of 2.
    return parse_arguments(static_cast<int>(argv.size()) - 1, argv.data(),
        c.null_allowed ? nullptr : allowed.data());
}

TEST(ArgParserTest, VectorFormTable)
{
    // A word's key runs through its first "=", so "port=80" matches "port=" while plain "port"
    // does not, and "a=b=c" matches "a=".
    const VectorCase cases[] = {
        {"no_words_ignores_allowed", {}, {}, false, {}, nullptr},
        {"option_with_value", {"port=80"}, {"port="}, false, {"port=80"}, nullptr},
        {"option_empty_value", {"port="}, {"port="}, false, {"port="}, nullptr},
        {"option_without_equals", {"port"}, {"port="}, false, {}, "Unknown argument: port"},
        {"flag_with_value", {"verbose=1"}, {"verbose"}, false, {},
            "Unknown argument: verbose=1"},
        {"first_bad_word_whole", {"zeta=1", "alpha"}, {}, false, {},
            "Unknown argument: zeta=1"},
        {"null_allows_all", {"anything", "x=y"}, {}, true, {"anything", "x=y"}, nullptr},
        {"byte_order", {"b", "B", "a"}, {"a", "b", "B"}, false, {"B", "a", "b"}, nullptr},
        {"repeats_collapse", {"v", "v", "port=1", "port=2"}, {"v", "port="}, false,
            {"port=1", "port=2", "v"}, nullptr},
        {"key_at_first_equals", {"a=b=c"}, {"a="}, false, {"a=b=c"}, nullptr},
        {"bare_equals", {"=x"}, {"="}, false, {"=x"}, nullptr},
        {"later_word_fails", {"v", "w=2", "u"}, {"v"}, false, {}, "Unknown argument: w=2"},
    };
    for (const VectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Words got = run_vector(c);
            EXPECT_EQ(nullptr, c.error);
            EXPECT_EQ(c.result, got);
        } catch (const error::EParseError &e) {
            // Stops here on an unexpected throw, since comparing a null C string with a
            // std::string is undefined.
            ASSERT_NE(nullptr, c.error) << e.message();
            EXPECT_EQ(c.error, e.message());
        }
    }
}

TEST(ArgParserTest, VectorFormBelowTwoNeedsNoArguments)
{
    const char *const argv[] = {"prog", nullptr};
    EXPECT_EQ(Words{}, parse_arguments(1, argv, nullptr));
    EXPECT_EQ(Words{}, parse_arguments(0, argv, nullptr));
}

struct StringCase {
    const char *name;
    const char *args;
    std::vector<const char *> allowed;
    Words result;
    const char *error;
};

TEST(ArgParserTest, StringFormTable)
{
    // In "x y= B" both y= and B are unknown; B is reported, though it comes later, because byte 66
    // sorts before byte 121.
    const StringCase cases[] = {
        {"smallest_key_reported", "zeta=1 alpha", {}, {}, "Unknown argument: alpha"},
        {"key_not_word", "zeta=1", {}, {}, "Unknown argument: zeta="},
        {"blanks_dropped", "  a  b ", {"a", "b"}, {"a", "b"}, nullptr},
        {"repeats_collapse", "v v", {"v"}, {"v"}, nullptr},
        {"tab_is_not_a_separator", "a\tb", {"a", "b"}, {}, "Unknown argument: a\tb"},
        {"empty_accepts_all", "", {}, {}, nullptr},
        {"spaces_only", "   ", {}, {}, nullptr},
        {"values_kept_whole", "port=1 port=2 v", {"port=", "v"}, {"port=1", "port=2", "v"},
            nullptr},
        {"byte_order", "b B a", {"a", "b", "B"}, {"B", "a", "b"}, nullptr},
        {"smallest_of_several", "x y= B", {"x"}, {}, "Unknown argument: B"},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> allowed = c.allowed;
        // The list has no length of its own; the null marks its end.
        allowed.push_back(nullptr);
        try {
            Words got = parse_arguments(std::string(c.args), allowed.data());
            EXPECT_EQ(nullptr, c.error);
            EXPECT_EQ(c.result, got);
        } catch (const error::EParseError &e) {
            ASSERT_NE(nullptr, c.error) << e.message();
            EXPECT_EQ(c.error, e.message());
        }
    }
}

} // namespace
