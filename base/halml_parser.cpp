// base/halml_parser.cpp: the one-pass halml parser.
// Plain text is never copied here: each run goes to text() as a range of the input. Only b, i and
// u ever stay open, so the element stack holds their one-letter names.

#include "base/halml_parser.h"

#include "base/exception.h"

#include <exception>
#include <string_view>
#include <vector>

namespace halml {

HalmlConversion::~HalmlConversion() = default;

void HalmlConversion::begin_bold()
{
}

void HalmlConversion::begin_italic()
{
}

void HalmlConversion::begin_underline()
{
}

void HalmlConversion::end_bold()
{
}

void HalmlConversion::end_italic()
{
}

void HalmlConversion::end_underline()
{
}

void HalmlConversion::horizontal_rule()
{
}

void HalmlConversion::link(const std::string &)
{
}

void HalmlConversion::line_break()
{
}

void HalmlConversion::text(const char *, const char *)
{
}

namespace {

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The POSIX locale's white space.
bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes that end a run of plain text.
bool ends_text(char c)
{
    return c == '<' || c == '&' || c == '\n' || c == '\r';
}

[[noreturn]] void fail(const std::string &message)
{
    throw error::EParseError(message);
}

class Parser {
public:
    Parser(HalmlConversion &conversion, const std::string &input)
        : conversion_(conversion), pos_(input.data()), end_(input.data() + input.size())
    {
    }

    void run()
    {
        while (pos_ < end_) {
            char c = *pos_;
            if (c == '<') {
                pos_++;
                read_tag();
            } else if (c == '\r') {
                pos_++;
            } else if (c == '\n') {
                pos_++;
                conversion_.line_break();
            } else if (c == '&') {
                fail("& (ampersand) not allowed");
            } else {
                const char *start = pos_;
                // A local cursor, so that the scan runs in a register.
                const char *p = pos_ + 1;
                while (p < end_ && !ends_text(*p))
                    p++;
                pos_ = p;
                conversion_.text(start, p);
            }
        }
        if (!open_.empty())
            fail(std::string("Unterminated ") + open_.back() + "-tag");
    }

private:
    void skip_space()
    {
        while (pos_ < end_ && is_space(*pos_))
            pos_++;
    }

    // Tag and attribute names are compared in place; a string is made only for an error text.
    std::string_view read_letters()
    {
        const char *start = pos_;
        while (pos_ < end_ && is_letter(*pos_))
            pos_++;
        return std::string_view(start, static_cast<size_t>(pos_ - start));
    }

    // pos_ stands just after the "<".
    void read_tag()
    {
        bool closing = pos_ < end_ && *pos_ == '/';
        if (closing)
            pos_++;
        std::string_view name = read_letters();
        if (closing) {
            close_element(name);
        } else if (name == "b") {
            conversion_.begin_bold();
            open_.push_back('b');
        } else if (name == "i") {
            conversion_.begin_italic();
            open_.push_back('i');
        } else if (name == "u") {
            conversion_.begin_underline();
            open_.push_back('u');
        } else if (name == "hr") {
            conversion_.horizontal_rule();
        } else if (name == "link") {
            read_link();
        } else {
            fail("Unrecognized tag: " + std::string(name));
        }
        skip_space();
        if (pos_ == end_ || *pos_ != '>')
            fail("Improperly terminated tag");
        pos_++;
    }

    // Also reached by "</>", "</hr>" and "</link>": names that no open element has.
    void close_element(std::string_view name)
    {
        if (open_.empty() || name.size() != 1 || open_.back() != name[0])
            fail("Mismatched tags");
        open_.pop_back();
        switch (name[0]) {
        case 'b':
            conversion_.end_bold();
            break;
        case 'i':
            conversion_.end_italic();
            break;
        default:
            conversion_.end_underline();
            break;
        }
    }

    void read_link()
    {
        skip_space();
        std::string_view attribute = read_letters();
        if (attribute != "url")
            fail("Unrecognized attribute to <link>: " + std::string(attribute));
        skip_space();
        if (pos_ == end_ || *pos_ != '=')
            fail("Expected = after url");
        pos_++;
        skip_space();
        if (pos_ == end_ || (*pos_ != '"' && *pos_ != '\''))
            fail("Expected \" after =");
        char quote = *pos_++;
        const char *start = pos_;
        while (pos_ < end_ && *pos_ != quote)
            pos_++;
        conversion_.link(std::string(start, pos_));
        if (pos_ == end_)
            fail("Improperly quoted attribute");
        pos_++;
    }

    HalmlConversion &conversion_;
    const char *pos_;
    const char *const end_;
    std::vector<char> open_;
};

} // namespace

void HalmlConversion::convert(const std::string &input)
{
    try {
        Parser(*this, input).run();
    } catch (const error::EParseError &) {
        throw;
    } catch (...) {
        // Only parse errors may leave the parser; anything else is a failure the caller cannot
        // be expected to handle, and terminating inside the handler keeps it the current
        // exception, so the terminate handler names it.
        std::terminate();
    }
}

void validate(const std::string &input)
{
    HalmlConversion conversion;
    conversion.convert(input);
}

} // namespace halml
