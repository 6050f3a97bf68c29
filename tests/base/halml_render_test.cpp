/*
 * Checks how halml::to_text and halml::to_html turn tagged input into plain text and HTML, and how
 * the HTML escape functions treat bytes. One table feeds the same input to both renderers and
 * compares output and error message together, so output left behind by a failing call is pinned as
 * well. The escape functions are held first against fixed strings and then against a reference
 * implementation on seeded random bytes. The last test reads virtual table positions out of member
 * pointers.
 */
#include "base/halml_render.h"

#include "base/exception.h"
#include "tests/support/html_escape_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// Must stay above kRenderCases: that table copies this string during static initialisation, which
// runs in order of definition within a file.
const std::string kRule = "\n" + std::string(72, '-') + "\n";

// A null error means both renderers must finish. Otherwise both must throw that message, and text
// and html hold what was appended before the throw.
struct RenderCase {
    const char *name;
    std::string input;
    std::string target;
    std::string text; // what to_text appends
    std::string html; // what to_html appends
    const char *error;
};

// In depth_counts_not_kind, z is still upper case after </i> because <b> is open, while w follows
// the last closing tag and stays as written. In upper_ascii_only, '{' is the byte right after 'z',
// so it catches a range check that reaches one too far.
const RenderCase kRenderCases[] = {
    {"empty", "", "", "", "", nullptr},
    {"bold", "Hello <b>world</b>!", "", "Hello WORLD!", "Hello <b>world</b>!", nullptr},
    {"depth_counts_not_kind", "<b>x <i>y</i> z</b> w", "", "X Y Z w",
        "<b>x <i>y</i> z</b> w", nullptr},
    {"underline_and_italic", "<u>a</u><i>b</i>c", "", "ABc", "<u>a</u><i>b</i>c", nullptr},
    {"upper_ascii_only", "<b>az\xe9\xff{09}</b>", "", "AZ\xe9\xff{09}", "<b>az\xe9\xff{09}</b>",
        nullptr},
    {"line_break", "a\nb", "", "a\nb", "a<br>\nb", nullptr},
    {"crlf", "a\r\nb\r", "", "a\nb", "a<br>\nb", nullptr},
    {"rule", "<hr>", "", kRule, "<hr>", nullptr},
    {"link_in_bold_unchanged", "<b><link url='Page'></b>", "", "Page",
        "<b><a href=\"Page\">Page</a></b>", nullptr},
    {"link_escaped", "<link url='a<b'>", "", "a<b", "<a href=\"a&lt;b\">a&lt;b</a>", nullptr},
    {"link_target", "<link url='a<b'>", "_blank", "a<b",
        "<a target=\"_blank\" href=\"a&lt;b\">a&lt;b</a>", nullptr},
    {"target_escaped", "<link url='u'>", "a\"b\n", "u",
        "<a target=\"a&quot;b&#10;\" href=\"u\">u</a>", nullptr},
    {"link_newline", "<link url='x\ny'>", "", "x\ny", "<a href=\"x&#10;y\">x<BR>\ny</a>",
        nullptr},
    {"link_quotes_and_amp", "<link url=\"a'&>\">", "", "a'&>",
        "<a href=\"a'&amp;&gt;\">a'&amp;&gt;</a>", nullptr},
    {"text_unescaped", "x > \"y\"", "", "x > \"y\"", "x > \"y\"", nullptr},
    {"partial_on_error", "<b>x", "", "X", "<b>x", "Unterminated b-tag"},
    {"partial_before_mismatch", "ab<i>c</b>", "", "abC", "ab<i>c", "Mismatched tags"},
    {"link_kept_before_quote_error", "<link url='x", "", "x", "<a href=\"x\">x</a>",
        "Improperly quoted attribute"},
    {"ampersand", "a&b", "", "a", "a", "& (ampersand) not allowed"},
};

TEST(HalmlRenderTest, BothRenderersTable)
{
    for (const RenderCase &c : kRenderCases) {
        SCOPED_TRACE(c.name);
        // The outputs start non-empty, so a renderer that assigned to its target instead of
        // appending would lose this prefix and fail.
        const std::string before = "kept:";
        std::string text = before;
        std::string html = before;
        std::string text_error;
        std::string html_error;
        try {
            halml::to_text(text, c.input);
        } catch (const error::EParseError &e) {
            text_error = e.message();
        }
        try {
            halml::to_html(html, c.input, c.target);
        } catch (const error::EParseError &e) {
            html_error = e.message();
        }
        EXPECT_EQ(before + c.text, text);
        EXPECT_EQ(before + c.html, html);
        // A null error is compared as an empty string, so a case meant to succeed also fails when
        // a parse error was caught.
        EXPECT_EQ(c.error ? c.error : "", text_error);
        EXPECT_EQ(c.error ? c.error : "", html_error);
    }
}

TEST(HalmlRenderTest, DepthSurvivesAcrossTextRuns)
{
    // A stray closing tag fails before it could take the count below zero.
    std::string out;
    EXPECT_THROW(halml::to_text(out, "<b>a</b></b>b"), error::EParseError);
    // The b after the stray tag is missing because parsing stopped at the second </b>.
    EXPECT_EQ("A", out);
    out.clear();
    // The newline splits the text inside two open tags: c after it is still upper case, d stays so
    // because <b> is open, and e is back at depth zero.
    halml::to_text(out, "<b>a<i>b\nc</i>d</b>e");
    EXPECT_EQ("AB\nCDe", out);
}

// The two expected strings differ at line breaks: "\r\n" becomes "<BR>\n" as text, but
// "&#13;&#10;" in an attribute.
struct EscapeCase {
    const char *name;
    std::string input;
    std::string text;      // html_escape
    std::string attribute; // html_escape_attribute
};

std::string all_bytes()
{
    std::string s;
    // The counter is an int because a char cannot hold 256, so the loop condition would stay true.
    for (int b = 0; b < 256; b++)
        s += static_cast<char>(b);
    return s;
}

TEST(HalmlRenderTest, EscapesTable)
{
    // The controls row gives its length, 4, explicitly; built from the literal alone, the string
    // would end before the zero byte.
    const EscapeCase cases[] = {
        {"empty", "", "", ""},
        {"crlf", "a\r\nb", "a<BR>\nb", "a&#13;&#10;b"},
        {"specials", "\"&<>'", "&quot;&amp;&lt;&gt;'", "&quot;&amp;&lt;&gt;'"},
        {"controls", std::string("\x01\t\x1f\0", 4), "&#1;&#9;&#31;&#0;", "&#1;&#9;&#31;&#0;"},
        {"high_and_del", "\x7f\x80\xff", "\x7f\x80\xff", "\x7f\x80\xff"},
        {"plain", "a b", "a b", "a b"},
    };
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, html_escape(c.input));
        EXPECT_EQ(c.attribute, html_escape_attribute(c.input));
        EXPECT_EQ("\"" + c.attribute + "\"", html_quote_attribute(c.input));
    }
    EXPECT_EQ("\"\"", html_quote_attribute(""));
    // Every byte of 32 and above passes except the four specials.
    std::string high = all_bytes().substr(32);
    std::string expected;
    for (char ch : high) {
        if (ch == '"')
            expected += "&quot;";
        else if (ch == '&')
            expected += "&amp;";
        else if (ch == '<')
            expected += "&lt;";
        else if (ch == '>')
            expected += "&gt;";
        else
            expected += ch;
    }
    EXPECT_EQ(expected, html_escape(high));
    EXPECT_EQ(expected, html_escape_attribute(high));
}

TEST(HalmlRenderTest, EscapesMatchTheByteRulesOnRandomText)
{
    // A fixed seed yields the same strings on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; round++) {
        std::string s(rng() % 64, '\0');
        // Odd rounds draw bytes 0 to 63, which hold the control characters, quotes, '&', '<' and
        // '>', so escapes come up often. Even rounds draw from the whole byte range.
        for (char &c : s)
            c = static_cast<char>(round % 2 ? rng() % 64 : rng());
        EXPECT_EQ(html_escape_reference(s, true), html_escape(s));
        EXPECT_EQ(html_escape_reference(s, false), html_escape_attribute(s));
        std::string html;
        // The url is cut at the first apostrophe, which would close the quoted attribute. Without
        // one, find gives npos and substr keeps the whole string.
        halml::to_html(html, "<link url='" + s.substr(0, s.find('\'')) + "'>", "");
        std::string url = s.substr(0, s.find('\''));
        EXPECT_EQ("<a href=\"" + html_escape_reference(url, false) + "\">" +
                      html_escape_reference(url, true) + "</a>",
            html);
    }
}

// Relies on the Itanium C++ ABI as used on x86-64, where a pointer to a virtual method stores its
// table offset in bytes plus one in the first word. With 8-byte pointers, slot 2 is stored as 17,
// and (17 - 1) / 8 gives 2.
template <typename Member>
std::uintptr_t slot_of(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "member pointer layout");
    std::uintptr_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    return (raw - 1) / sizeof(void *);
}

// The renderers keep the base class's table layout: each override sits in its base slot.
template <typename C>
void expect_base_slots()
{
    // Adding, removing or moving a virtual method ahead of one of these shifts its number and
    // fails here.
    EXPECT_EQ(2u, slot_of(&C::begin_bold));
    EXPECT_EQ(5u, slot_of(&C::end_bold));
    EXPECT_EQ(7u, slot_of(&C::end_underline));
    EXPECT_EQ(9u, slot_of(&C::link));
    EXPECT_EQ(11u, slot_of(&C::text));
}

TEST(HalmlRenderTest, RenderersKeepTheSlotOrder)
{
    expect_base_slots<halml::HalmlTextConversion>();
    expect_base_slots<halml::HalmlHtmlConversion>();
}

} // namespace
