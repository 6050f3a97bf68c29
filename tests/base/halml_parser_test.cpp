/*
 * Feeds small marked-up texts to HalmlConversion and checks which of its virtual functions are
 * called, in what order and with what text. Recorder overrides them all and writes each call down
 * as a token, so that a table can state the calls and the error for every input. The same table
 * also drives halml::validate. Further tests pin that a text run arrives in one call, that a
 * failed conversion leaves nothing behind, the order of the virtual functions, and what happens
 * when an override throws.
 */
#include "base/halml_parser.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Records every call as a short token; text runs must lie inside the parsed input.
class Recorder final : public halml::HalmlConversion {
public:
    // Keeps a reference, so the input must outlive the recorder. It must also be the very string
    // given to convert, since text compares addresses and an equal copy would fail.
    explicit Recorder(const std::string &input) : input_(input)
    {
    }

    // In the tokens "+" opens an element and "-" closes it.
    void begin_bold() override
    {
        calls.push_back("+b");
    }
    void begin_italic() override
    {
        calls.push_back("+i");
    }
    void begin_underline() override
    {
        calls.push_back("+u");
    }
    void end_bold() override
    {
        calls.push_back("-b");
    }
    void end_italic() override
    {
        calls.push_back("-i");
    }
    void end_underline() override
    {
        calls.push_back("-u");
    }
    void horizontal_rule() override
    {
        calls.push_back("hr");
    }
    void link(const std::string &url) override
    {
        calls.push_back("link:" + url);
    }
    void line_break() override
    {
        calls.push_back("br");
    }
    // Gets a range within the input, not a zero-terminated string. The check also demands begin <
    // end: an empty run must not be reported.
    void text(const char *begin, const char *end) override
    {
        const char *first = input_.data();
        EXPECT_TRUE(begin >= first && begin < end && end <= first + input_.size())
            << "text run outside the input";
        calls.push_back("text:" + std::string(begin, end));
    }

    Calls calls;

private:
    const std::string &input_;
};

struct ParseCase {
    const char *name;
    std::string input;
    // For a faulty input, the calls made before the error was found.
    Calls calls;
    const char *error; // nullptr: the input is well-formed
};

// Parsing and calling go hand in hand, so an error does not take back earlier calls: "<b" has
// already reported "+b" when the missing ">" is noticed, and "<link url='x>" reports the value
// "x>", which runs to the end of the input, before the missing quote is. A dropped carriage return
// splits "x\ry" into two text calls, because one call can only pass a contiguous range. Inside a
// quoted value "<", "&" and a newline are plain characters.
const ParseCase kParseCases[] = {
    {"empty", "", {}, nullptr},
    {"bold_in_text", "a<b>c</b>d", {"text:a", "+b", "text:c", "-b", "text:d"}, nullptr},
    {"all_elements", "<u>a</u><i>b</i><b><i>c</i></b>",
        {"+u", "text:a", "-u", "+i", "text:b", "-i", "+b", "+i", "text:c", "-i", "-b"}, nullptr},
    {"crlf", "x\r\ny", {"text:x", "br", "text:y"}, nullptr},
    {"lone_cr_dropped", "x\ry", {"text:x", "text:y"}, nullptr},
    {"newlines", "\n\n", {"br", "br"}, nullptr},
    {"gt_and_quote_are_text", "a > \"b\"", {"text:a > \"b\""}, nullptr},
    {"any_byte_is_text", std::string("\xff\x01\0z", 4), {std::string("text:\xff\x01\0z", 9)},
        nullptr},
    {"space_before_gt", "<b >x</b\n>", {"+b", "text:x", "-b"}, nullptr},
    {"hr_space", "<hr >", {"hr"}, nullptr},
    {"hr_space_no_break", "<hr\t\n\v\f\r >", {"hr"}, nullptr},
    {"link_spaces", "<link url = 'x y' >", {"link:x y"}, nullptr},
    {"link_other_quote_inside", "<link url=\"a'b\">", {"link:a'b"}, nullptr},
    {"link_newlines_in_tag", "<link\nurl='x'\n>", {"link:x"}, nullptr},
    {"link_empty_value", "<link url=''>", {"link:"}, nullptr},
    {"link_special_bytes", "<link url='<&\n>\"'>", {"link:<&\n>\""}, nullptr},
    {"link_in_bold", "<b><link url='P'></b>", {"+b", "link:P", "-b"}, nullptr},

    {"ampersand", "a & b", {"text:a "}, "& (ampersand) not allowed"},
    {"ampersand_first", "&", {}, "& (ampersand) not allowed"},
    {"mismatched_crossed", "<b><i></b></i>", {"+b", "+i"}, "Mismatched tags"},
    {"mismatched_nothing_open", "</b>", {}, "Mismatched tags"},
    {"mismatched_empty_close", "<b></>", {"+b"}, "Mismatched tags"},
    {"mismatched_slash_at_end", "<b></", {"+b"}, "Mismatched tags"},
    {"mismatched_hr", "</hr>", {}, "Mismatched tags"},
    {"mismatched_link", "<b></link>", {"+b"}, "Mismatched tags"},
    {"mismatched_kind", "<i></u>", {"+i"}, "Mismatched tags"},
    {"mismatched_unknown_close", "<b></bb>", {"+b"}, "Mismatched tags"},
    {"upper_case", "<B>", {}, "Unrecognized tag: B"},
    {"br_tag", "<br>", {}, "Unrecognized tag: br"},
    {"space_after_lt", "< b>", {}, "Unrecognized tag: "},
    {"empty_tag", "<>", {}, "Unrecognized tag: "},
    {"lt_at_end", "x<", {"text:x"}, "Unrecognized tag: "},
    {"longer_word", "<bold>", {}, "Unrecognized tag: bold"},
    {"unterminated", "<b>", {"+b"}, "Unterminated b-tag"},
    {"unterminated_innermost", "<b><i>", {"+b", "+i"}, "Unterminated i-tag"},
    {"unterminated_after_text", "<u>x</u><i>y", {"+u", "text:x", "-u", "+i", "text:y"},
        "Unterminated i-tag"},
    {"tag_at_end", "<b", {"+b"}, "Improperly terminated tag"},
    {"hr_self_closing", "<hr/>", {"hr"}, "Improperly terminated tag"},
    {"digit_after_name", "<b1>", {"+b"}, "Improperly terminated tag"},
    {"close_with_junk", "<b></b x>", {"+b", "-b"}, "Improperly terminated tag"},
    {"link_self_closing", "<link url='x'/>", {"link:x"}, "Improperly terminated tag"},
    {"link_junk_after_value", "<link url='a'b>", {"link:a"}, "Improperly terminated tag"},
    {"link_no_attribute", "<link>", {}, "Unrecognized attribute to <link>: "},
    {"link_at_end", "<link", {}, "Unrecognized attribute to <link>: "},
    {"link_href", "<link href='x'>", {}, "Unrecognized attribute to <link>: href"},
    {"link_url_upper", "<link URL='x'>", {}, "Unrecognized attribute to <link>: URL"},
    {"link_no_equals", "<link url>", {}, "Expected = after url"},
    {"link_ends_after_name", "<link url ", {}, "Expected = after url"},
    {"link_unquoted", "<link url=x>", {}, "Expected \" after ="},
    {"link_ends_after_equals", "<link url= ", {}, "Expected \" after ="},
    {"link_open_quote", "<link url='x>", {"link:x>"}, "Improperly quoted attribute"},
    {"link_quote_at_end", "<link url=\"", {"link:"}, "Improperly quoted attribute"},
};

TEST(HalmlParserTest, CallsAndErrorsTable)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(c.input);
        // Stays empty when nothing is thrown; no row expects an empty message, so the two cases
        // cannot be confused.
        std::string error;
        try {
            recorder.convert(c.input);
        } catch (const error::EParseError &e) {
            error = e.message();
        }
        // Compared for faulty inputs too, which is why the exception is caught first.
        EXPECT_EQ(c.calls, recorder.calls);
        EXPECT_EQ(c.error ? c.error : "", error);
    }
}

// Looks at whether validate throws, not at its message.
TEST(HalmlParserTest, ValidateAgreesWithTheTable)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        if (c.error)
            EXPECT_THROW(halml::validate(c.input), error::EParseError);
        else
            EXPECT_NO_THROW(halml::validate(c.input));
    }
}

TEST(HalmlParserTest, OneTextCallPerRun)
{
    std::string input(100000, 'x');
    // The whole input must give four calls: text, "+b", text and "-b". Passing long text in pieces
    // would give more.
    input += "<b>" + std::string(5000, 'y') + "</b>";
    Recorder recorder(input);
    recorder.convert(input);
    // Ends the test on a wrong count, before the first entry is read.
    ASSERT_EQ(4u, recorder.calls.size());
    // The 5 is the length of the "text:" prefix that Recorder adds.
    EXPECT_EQ(5u + 100000, recorder.calls[0].size());
}

TEST(HalmlParserTest, ConversionKeepsNoStateBetweenCalls)
{
    std::string broken = "<b><i>";
    std::string good = "</b>";
    // The base class can be used by itself, so overriding the functions is optional.
    halml::HalmlConversion conversion;
    EXPECT_THROW(conversion.convert(broken), error::EParseError);
    // The elements left open by the failed call are gone.
    EXPECT_THROW(conversion.convert(good), error::EParseError);
    // Were b and i still open from the first call, this balanced input would end with an
    // unterminated element.
    EXPECT_NO_THROW(conversion.convert("<b>x</b>"));
}

// The slot of a virtual function, read from its member-pointer value: on this ABI the pointer
// holds 1 + the slot's byte offset in the table, and the destructor takes the first two slots.
template <typename Member>
std::uintptr_t slot_of(Member member)
{
    // Two words: the first describes the function, the second is the adjustment of the object
    // pointer. Only the first is read below.
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "member pointer layout");
    std::uintptr_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    // Entries are a pointer's size apart, so 1 + the offset leaves the remainder 1, which tells a
    // virtual function from a plain address.
    EXPECT_EQ(1u, raw % sizeof(void *)) << "not a virtual function";
    // With 8-byte pointers a raw value of 17 gives (17 - 1) / 8 = slot 2.
    return (raw - 1) / sizeof(void *);
}

// Code compiled against the class calls these functions by slot number, so inserting or reordering
// a declaration shifts the ones after it and fails here.
TEST(HalmlParserTest, VirtualSlotOrderIsFixed)
{
    using C = halml::HalmlConversion;
    EXPECT_EQ(2u, slot_of(&C::begin_bold));
    EXPECT_EQ(3u, slot_of(&C::begin_italic));
    EXPECT_EQ(4u, slot_of(&C::begin_underline));
    EXPECT_EQ(5u, slot_of(&C::end_bold));
    EXPECT_EQ(6u, slot_of(&C::end_italic));
    EXPECT_EQ(7u, slot_of(&C::end_underline));
    EXPECT_EQ(8u, slot_of(&C::horizontal_rule));
    EXPECT_EQ(9u, slot_of(&C::link));
    EXPECT_EQ(10u, slot_of(&C::line_break));
    EXPECT_EQ(11u, slot_of(&C::text));
    // With no data members, the list of open elements cannot be kept in the object between calls.
    EXPECT_EQ(sizeof(void *), sizeof(C)) << "the table pointer is the only member";
}

// Throws something other than EParseError from inside a callback.
class ThrowingConversion final : public halml::HalmlConversion {
public:
    void text(const char *, const char *) override
    {
        throw std::runtime_error("boom");
    }
};

TEST(HalmlParserDeathTest, ForeignExceptionEndsTheProgram)
{
    // Runs in a child process, as the exception ends in std::terminate and does not reach the
    // caller of convert. The expected text is what the libstdc++ terminate handler prints; the
    // parentheses are escaped because it is matched as a regular expression.
    EXPECT_DEATH(
        {
            ThrowingConversion conversion;
            conversion.convert("x");
        },
        "terminate called after throwing an instance of 'std::runtime_error'\n  what\\(\\): boom");
}

} // namespace
