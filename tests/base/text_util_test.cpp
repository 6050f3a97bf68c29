/*
 * Checks the string helpers of base/text_util.h against literal results, mostly as tables whose
 * rows run through one loop. Inputs and outputs are compared byte by byte, so the rows also fix
 * what happens to empty text, bytes above 0x7f and embedded control characters. Tests share no
 * state, and SCOPED_TRACE names the failing row in a loop. Failures come in two kinds: malformed
 * input raises error::EParseError with an exact message, while a broken width precondition aborts
 * the process.
 */
#include "base/text_util.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

using List = std::list<std::string>;
using Vector = std::vector<std::string>;

// One row drives four calls, so fields has to hold for the returning and the filling forms of both
// split and split_any.
struct SplitCase {
    const char *name;
    std::string text;
    bool keep_empty;
    Vector fields;
};

TEST(TextUtilTest, SplitFamilyShareOneFieldRule)
{
    const SplitCase cases[] = {
        {"dropped", "a,,b,", false, {"a", "b"}},
        {"kept", "a,,b,", true, {"a", "", "b", ""}},
        {"empty_dropped", "", false, {}},
        {"empty_kept", "", true, {""}},
        {"only_separator_kept", ",", true, {"", ""}},
        {"only_separator_dropped", ",", false, {}},
        {"leading_kept", ",x", true, {"", "x"}},
        {"high_bytes", "\xff,\x80", false, {"\xff", "\x80"}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        List list = split(c.text, ',', c.keep_empty);
        EXPECT_EQ(c.fields, Vector(list.begin(), list.end()));
        // The stale element shows that the filling forms replace what the container held.
        // split_escaped behaves differently: it appends.
        Vector out = {"stale"};
        split(out, c.text, ',', c.keep_empty);
        EXPECT_EQ(c.fields, out);
        List out_list = {"stale"};
        split(out_list, c.text, ',', c.keep_empty);
        EXPECT_EQ(list, out_list);
        // With one separator byte, split_any is split.
        List any = split_any(c.text, ",", c.keep_empty);
        EXPECT_EQ(list, any);
        Vector any_out = {"stale"};
        split_any(any_out, c.text, ",", c.keep_empty);
        EXPECT_EQ(c.fields, any_out);
    }
    EXPECT_EQ((List{"a", "b", "c"}), split_any("a b;c", " ;", false));
    // The separators form a set, not a sequence: the blank ends "a" and the semicolon then ends an
    // empty field, which is kept here and dropped in the check above.
    EXPECT_EQ((List{"a", "", "b"}), split_any("a ;b", " ;", true));
}

TEST(TextUtilTest, JoinWithAnd)
{
    EXPECT_EQ("", join_with_and({}));
    EXPECT_EQ("a", join_with_and({"a"}));
    EXPECT_EQ("a and b", join_with_and({"a", "b"}));
    EXPECT_EQ("a, b and c", join_with_and({"a", "b", "c"}));
    EXPECT_EQ("a, b, c and d", join_with_and({"a", "b", "c", "d"}));
}

TEST(TextUtilTest, EscapedListForm)
{
    // The delimiter goes in front of a field instead of between fields. That is how an empty list
    // ("") stays distinct from a list holding one empty string (":"). Backslash protects the
    // delimiter and itself.
    EXPECT_EQ(":x\\:y:", join_escaped({"x:y", ""}, ':'));
    EXPECT_EQ("", join_escaped({}, ':'));
    EXPECT_EQ(":", join_escaped({""}, ':'));
    EXPECT_EQ(":a\\\\b", join_escaped({"a\\b"}, ':'));

    List out = {"kept"};
    split_escaped(out, ":x\\:y:", ':');
    EXPECT_EQ((List{"kept", "x:y", ""}), out);

    struct ReadCase {
        const char *text;
        List fields;
    };
    // Reading is more lenient than writing: a backslash before an ordinary character yields that
    // character, and a lone backslash at the end is dropped.
    const ReadCase reads[] = {
        {"", {}},
        {":", {""}},
        {"::", {"", ""}},
        {":a\\", {"a"}},
        {":\\q\\\\", {"q\\"}},
    };
    for (const ReadCase &r : reads) {
        SCOPED_TRACE(r.text);
        List fields;
        split_escaped(fields, r.text, ':');
        EXPECT_EQ(r.fields, fields);
    }

    // Lists made of empty strings, delimiters and backslashes are where a missing escape would
    // merge or split fields, so they must survive the round trip unchanged.
    const List lists[] = {{}, {""}, {"", ""}, {"a:b", "\\", "::\\:"}, {"\\\\:"}, {"x", "", "y"}};
    for (const List &l : lists) {
        List back;
        split_escaped(back, join_escaped(l, ':'), ':');
        EXPECT_EQ(l, back);
    }

    // Non-empty text has to start with the delimiter. The check comes before any output, so the
    // list keeps its old content when the call throws.
    List untouched = {"x"};
    try {
        split_escaped(untouched, "abc", ':');
        ADD_FAILURE() << "did not throw";
    } catch (const error::EParseError &e) {
        EXPECT_EQ("String does not contain delimiter as first character", e.message());
    }
    EXPECT_EQ(List{"x"}, untouched);
}

TEST(TextUtilTest, TrimChompAndCase)
{
    EXPECT_EQ("axb", trim("xxaxbxx", 'x'));
    EXPECT_EQ("", trim("xxx", 'x'));
    EXPECT_EQ("", trim("", 'x'));
    EXPECT_EQ("a b", trim(" \ta b\t ", " \t"));
    std::string s = "line\r\n\n\n";
    // chomp edits its argument and also returns the result. It removes the whole run of trailing
    // newlines but stops at the carriage return.
    EXPECT_EQ("line\r", chomp(s));
    EXPECT_EQ("line\r", s);
    // Only ASCII letters change case; \xe4 and \xc4 pass through, although they are a case pair in
    // Latin-1.
    EXPECT_EQ("ABC\xe4Z1", to_upper("aBc\xe4z1"));
    EXPECT_EQ("abc\xc4z1", to_lower("AbC\xc4Z1"));
}

TEST(TextUtilTest, ReplaceAllRescansFromTheStart)
{
    struct Case {
        const char *text, *pattern, *replacement, *result;
    };
    // The first row shrinks step by step: aaaa, aaa, aa, a. Where the replacement contains the
    // pattern, as in a -> ba, each original occurrence is replaced once, giving "baba". An empty
    // pattern leaves the text alone.
    const Case cases[] = {
        {"aaaa", "aa", "a", "a"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"xyz", "q", "r", "xyz"},
        {"abcabc", "bc", "", "aa"},
        // aabb -> abb -> bb: the rescan joins the new neighbours.
        {"aabb", "ab", "b", "bb"},
        // Without a rescan, these would stop early or never end.
        {"ab", "", "x", "ab"},
        {"aa", "a", "ba", "baba"},
        {"a-a", "a", "aa", "aa-aa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + std::string(" / ") + c.pattern);
        std::string s = c.text;
        EXPECT_EQ(c.result, replace_all(s, c.pattern, c.replacement));
        EXPECT_EQ(c.result, s);
    }
}

TEST(TextUtilTest, BackslashEscaping)
{
    const std::string mixed = "\t\"\001";
    // quote_string adds the outer quotes and escapes quotes and backslashes inside;
    // escape_control_chars leaves those characters alone, so its output cannot always be turned
    // back into the input.
    EXPECT_EQ("\"\\t\\\"\\001\"", quote_string(mixed));
    EXPECT_EQ("\\t\"\\001", escape_control_chars(mixed));
    EXPECT_EQ("\"\\a\\b\\t\\n\\v\\f\\r\"", quote_string("\a\b\t\n\v\f\r"));
    // The explicit length 3 is needed because the text contains a NUL, which would end a plain C
    // string. Octal escapes have three digits, so a digit that follows cannot be read as part of
    // them.
    EXPECT_EQ("\\033\\000\\037", escape_control_chars(std::string("\033\0\037", 3)));
    EXPECT_EQ("\"\\'\\\\\x7f\xff \"", quote_string("'\\\x7f\xff "));
    EXPECT_EQ("'\\\x7f", escape_control_chars("'\\\x7f"));
    EXPECT_EQ("\\\"a\\'\\b", escape_quotes("\"a'\\b"));
}

TEST(TextUtilTest, LineEndsAndWrapping)
{
    EXPECT_EQ("a\r\nb\r\nc\r\nd\r\n", to_crlf("a\nb\r\nc\rd\r"));
    // Only \r\n counts as a pair. In the opposite order the two characters are two separate line
    // ends.
    EXPECT_EQ("\r\n\r\n", to_crlf("\n\r"));
    EXPECT_EQ("", to_crlf(""));

    const std::string long_word(100, 'x');
    // A word without blanks is never cut, even past the limit. Non-empty text gains a final
    // newline, while empty text stays empty.
    EXPECT_EQ(long_word + "\n", wrap_text(long_word));
    EXPECT_EQ("", wrap_text(""));
    EXPECT_EQ("abc\n", wrap_text("abc"));
    EXPECT_EQ("a\n\nb\n", wrap_text("a\n\nb"));

    // A blank at exactly position 72 still counts; the blank itself is dropped.
    const std::string at72 = std::string(72, 'a') + " " + std::string(10, 'b');
    EXPECT_EQ(std::string(72, 'a') + "\n" + std::string(10, 'b') + "\n", wrap_text(at72));
    // The last blank at or before 72 wins over earlier ones; tabs are blanks too.
    const std::string words = std::string(30, 'a') + " " + std::string(30, 'b') + "\t" +
                              std::string(30, 'c');
    // The blanks sit at 30 and 61 and the text is 92 bytes long, so the break falls at 61 and the
    // tab is dropped.
    EXPECT_EQ(std::string(30, 'a') + " " + std::string(30, 'b') + "\n" + std::string(30, 'c') +
                  "\n",
        wrap_text(words));
    // No blank before 72: the first one after it.
    const std::string late = std::string(80, 'a') + " bb cc";
    EXPECT_EQ(std::string(80, 'a') + "\nbb cc\n", wrap_text(late));
    // Several breaks in one line.
    const std::string word = std::string(50, 'w');
    // After the first break at 50 the remaining 101 bytes are measured afresh, which gives the
    // second break.
    EXPECT_EQ(word + "\n" + word + "\n" + word + "\n", wrap_text(word + " " + word + " " + word));
}

TEST(TextUtilTest, FixedWidthAndShortenedForms)
{
    EXPECT_EQ("ab...", dot_string_width("abcdef", 5));
    EXPECT_EQ("abcdef  ", dot_string_width("abcdef", 8));
    EXPECT_EQ("abcdef", dot_string_width("abcdef", 6));
    // At width 3 the dots take all the room. A smaller width is accepted only when the text
    // already fits, as in the next check.
    EXPECT_EQ("...", dot_string_width("abcd", 3));
    EXPECT_EQ("ab", dot_string_width("ab", 2));

    EXPECT_EQ("ab...ij", shorten_middle("abcdefghij", 7, "..."));
    // Eight minus three dots leaves five bytes; the odd one goes to the front, giving three and
    // two.
    EXPECT_EQ("abc...ij", shorten_middle("abcdefghij", 8, "..."));
    EXPECT_EQ("abcdefghij", shorten_middle("abcdefghij", 10, "..."));
    EXPECT_EQ("a~j", shorten_middle("abcdefghij", 3, "~"));
    EXPECT_EQ("...", shorten_middle("abcdefghij", 3, "..."));
}

TEST(TextUtilTest, ShortenMiddleHalvesInSinglePrecision)
{
    // 2^24 + 1 rounds to 2^24 in single precision: one byte short of max_length.
    const size_t max_length = 16777217 + 3;
    const std::string text(max_length + 10, 'x');
    // Each half comes out at 8388608 bytes, so with the dots the result has 16777219 bytes against
    // a limit of 16777220.
    EXPECT_EQ(max_length - 1, shorten_middle(text, max_length, "...").size());
}

TEST(TextUtilDeathTest, DotStringWidthBelowThreeIsAnAssertion)
{
    // The statement runs in a child process, so the abort does not end the test program; the
    // pattern is matched against the child's stderr.
    EXPECT_EXIT(dot_string_width("abcd", 2), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: short length given to dot_string_width\n$");
}

TEST(TextUtilTest, UrlDecode)
{
    EXPECT_EQ("a b c", url_decode("a%20b+c"));
    EXPECT_EQ("\xff/", url_decode("%fF%2f"));
    EXPECT_EQ("", url_decode(""));
    struct Failure {
        const char *text, *message;
    };
    // The first two rows have fewer than two characters after the percent sign and quote what is
    // left; the third has two, but they are not hex digits.
    const Failure failures[] = {
        {"100%", "Unable to parse hexhex at \"%\""},
        {"%4", "Unable to parse hexhex at \"%4\""},
        {"ab%zz", "Unexpected character: \"z\" in hex string \"zz\""},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.text);
        try {
            url_decode(f.text);
            ADD_FAILURE() << "did not throw";
        } catch (const error::EParseError &e) {
            EXPECT_EQ(f.message, e.message());
        }
    }
}

struct CompareCase {
    const char *a, *b;
    int sign;
};

int sign_of(int v)
{
    return (v > 0) - (v < 0);
}

TEST(TextUtilTest, NaturalCompare)
{
    // A longer run of digits ranks higher before its digits are compared, so leading zeros count:
    // "007" comes after "8", and "x01" after "x1".
    const CompareCase cases[] = {
        {"file9", "file10", -1},
        {"a2b", "a2c", -1},
        {"x01", "x1", 1},
        {"007", "8", 1},
        {"abc", "abcd", -1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a10b2", "a10b10", -1},
        {"12", "13", -1},
        {"\x80", "a", -1},
        {"a", "B", 1},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.a + std::string(" vs ") + c.b);
        // The result must be exactly -1, 0 or 1, and swapping the arguments must flip it; a sort
        // relies on that symmetry.
        EXPECT_EQ(c.sign, natural_compare(c.a, c.b));
        EXPECT_EQ(-c.sign, natural_compare(c.b, c.a));
    }
}

TEST(TextUtilTest, CompareNocaseLengthFirst)
{
    // Length decides first, so "b" precedes "aa"; content matters only between strings of equal
    // length.
    const CompareCase cases[] = {
        {"abc", "ABC", 0},
        {"b", "aa", -1},
        {"a", "B", -1},
        {"", "", 0},
        {"Zz", "zy", 1},
        {"\xe4", "\xc4", 1},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.a + std::string(" vs ") + c.b);
        EXPECT_EQ(c.sign, sign_of(compare_nocase(c.a, c.b)));
    }
    EXPECT_EQ('A' - 'B', compare_nocase("a", "B"));
    // Bytes are compared as signed values without folding these two: -28 minus -60 gives 32.
    EXPECT_EQ(static_cast<signed char>('\xe4') - static_cast<signed char>('\xc4'),
        compare_nocase("\xe4", "\xc4"));
}

} // namespace
