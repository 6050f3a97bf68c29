// fuzz/halml.cpp: the halml parser, both renderers and the HTML escapes.
// Input: a byte giving the length of a link target, the target, then the markup. The parser's
// calls and its error must match an independent reading of the language; the text and HTML
// renderings (also of a failed parse, up to the error) must match what the calls produce; the
// escapes must match their byte tables. error::EParseError is the only exception allowed out.

#include "base/exception.h"
#include "base/halml_parser.h"
#include "base/halml_render.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/html_escape_reference.h"

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Records every call of the parser, checking the text runs it hands over.
class Recorder final : public halml::HalmlConversion {
public:
    // Both references are kept, not copied, so the input and the event list must outlive the
    // recorder. The input must also be the very string given to convert(), because text() compares
    // addresses inside it.
    Recorder(const std::string &input, Events &events) : input_(input), events_(events)
    {
    }
    void begin_bold() override
    {
        events_.push_back("b");
    }
    void begin_italic() override
    {
        events_.push_back("i");
    }
    void begin_underline() override
    {
        events_.push_back("u");
    }
    void end_bold() override
    {
        events_.push_back("/b");
    }
    void end_italic() override
    {
        events_.push_back("/i");
    }
    void end_underline() override
    {
        events_.push_back("/u");
    }
    void horizontal_rule() override
    {
        events_.push_back("hr");
    }
    void link(const std::string &url) override
    {
        events_.push_back("link:" + url);
    }
    void line_break() override
    {
        events_.push_back("br");
    }
    void text(const char *begin, const char *end) override
    {
        // A run lies inside the input, is not empty, and is as long as it can be.
        const char *first = input_.data();
        const char *last = first + input_.size();
        // The begin < end part rejects empty runs, and the bounds are checked before the loop
        // below reads through the pointers.
        FUZZ_CHECK(begin >= first && begin < end && end <= last);
        for (const char *p = begin; p < end; p++)
            FUZZ_CHECK(*p != '<' && *p != '&' && *p != '\n' && *p != '\r');
        FUZZ_CHECK(end == last || *end == '<' || *end == '&' || *end == '\n' || *end == '\r');
        // Only a tag's '>', a line end or the start of the input may come before a run. '&' is not
        // listed because it ends the parse with an error, so no run can follow it.
        FUZZ_CHECK(begin == first || begin[-1] == '>' || begin[-1] == '\n' || begin[-1] == '\r');
        events_.push_back("text:" + std::string(begin, end));
    }

private:
    const std::string &input_;
    Events &events_;
};

// Unlike isspace(), this does not depend on the locale and is defined for negative char values,
// which raw input bytes can produce.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The language read afresh: the calls in order, and the error text ("" for none).
class Reference {
public:
    explicit Reference(const std::string &in) : in_(in)
    {
    }

    // Events recorded before an error stay in the list, so a failed parse can be compared call by
    // call up to the point of failure. Tags left open are reported only once the input is used up,
    // innermost first: "<b><i>x" gives "Unterminated i-tag".
    std::string parse(Events &events)
    {
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '<') {
                std::string e = tag(events);
                if (!e.empty())
                    return e;
            } else if (c == '\r') {
                // A carriage return makes no event but still ends a run: "a\rb" gives "text:a" and
                // "text:b", not one run.
                pos_++;
            } else if (c == '\n') {
                events.push_back("br");
                pos_++;
            } else if (c == '&') {
                return "& (ampersand) not allowed";
            } else {
                // The character at pos_ is none of the four stop characters here, so the loop
                // takes at least one and the run is never empty.
                size_t start = pos_;
                while (pos_ < in_.size() && in_[pos_] != '<' && in_[pos_] != '&' &&
                       in_[pos_] != '\n' && in_[pos_] != '\r')
                    pos_++;
                events.push_back("text:" + in_.substr(start, pos_ - start));
            }
        }
        if (!open_.empty())
            return "Unterminated " + open_.back() + "-tag";
        return "";
    }

private:
    void skip_space()
    {
        while (pos_ < in_.size() && is_space(in_[pos_]))
            pos_++;
    }

    std::string terminator()
    {
        skip_space();
        if (pos_ >= in_.size() || in_[pos_] != '>')
            return "Improperly terminated tag";
        pos_++;
        return "";
    }

    // Entered with pos_ on the '<'. The event is recorded before the closing '>' is checked, so
    // "<b x>" yields "b" and then "Improperly terminated tag"; checking first would lose that
    // call.
    std::string tag(Events &events)
    {
        pos_++;
        std::string name;
        // The slash becomes part of the name. No space is skipped before it, so "< b>" has an
        // empty name and is reported as unrecognized. Names are case-sensitive too: "<B>" is not
        // "<b>".
        if (pos_ < in_.size() && in_[pos_] == '/')
            name += in_[pos_++];
        while (pos_ < in_.size() && is_letter(in_[pos_]))
            name += in_[pos_++];
        if (name == "b" || name == "i" || name == "u") {
            open_.push_back(name);
            events.push_back(name);
        } else if (name == "hr") {
            events.push_back("hr");
        } else if (name == "link") {
            skip_space();
            std::string attribute;
            while (pos_ < in_.size() && is_letter(in_[pos_]))
                attribute += in_[pos_++];
            if (attribute != "url")
                return "Unrecognized attribute to <link>: " + attribute;
            skip_space();
            if (pos_ >= in_.size() || in_[pos_] != '=')
                return "Expected = after url";
            pos_++;
            skip_space();
            if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\''))
                return "Expected \" after =";
            char quote = in_[pos_++];
            // Only the same quote character closes the value, so it may hold '>', line ends or the
            // other kind of quote.
            size_t close = in_.find(quote, pos_);
            size_t end = close == std::string::npos ? in_.size() : close;
            // Recorded even when the closing quote is missing: <link url="ab gives "link:ab" and
            // then the quoting error.
            events.push_back("link:" + in_.substr(pos_, end - pos_));
            if (close == std::string::npos)
                return "Improperly quoted attribute";
            pos_ = close + 1;
        } else if (!name.empty() && name[0] == '/') {
            // Only b, i and u are ever pushed, so "</hr>", "</link>" and "</>" always end here as
            // mismatched.
            if (open_.empty() || open_.back() != name.substr(1))
                return "Mismatched tags";
            open_.pop_back();
            events.push_back(name);
        } else {
            return "Unrecognized tag: " + name;
        }
        return terminator();
    }

    const std::string &in_;
    size_t pos_ = 0;
    // Open tags, innermost last.
    std::vector<std::string> open_;
};

std::string render_text(const Events &events)
{
    std::string out;
    // Counts open b, i and u tags together; text is in capitals while any is open.
    // "a<b>b<i>c</i>d</b>e" renders as "aBCDe". Link addresses keep their case.
    long depth = 0;
    for (const std::string &e : events) {
        if (e == "b" || e == "i" || e == "u") {
            depth++;
        } else if (e == "/b" || e == "/i" || e == "/u") {
            depth--;
        } else if (e == "hr") {
            out += "\n" + std::string(72, '-') + "\n";
        } else if (e == "br") {
            out += "\n";
        } else if (e.compare(0, 5, "link:") == 0) {
            out += e.substr(5);
        } else {
            // What remains is a "text:" event, whose prefix is five characters long. The prefix
            // also keeps a run reading "b" distinct from the tag event "b".
            std::string run = e.substr(5);
            for (char &c : run) {
                if (depth != 0 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            }
            out += run;
        }
    }
    return out;
}

std::string render_html(const Events &events, const std::string &target)
{
    std::string out;
    for (const std::string &e : events) {
        if (e == "b" || e == "i" || e == "u" || e == "/b" || e == "/i" || e == "/u" ||
            e == "hr") {
            out += "<" + e + ">";
        } else if (e == "br") {
            out += "<br>\n";
        } else if (e.compare(0, 5, "link:") == 0) {
            std::string url = e.substr(5);
            out += "<a ";
            if (!target.empty())
                out += "target=\"" + html_escape_reference(target, false) + "\" ";
            // The address appears twice, escaped as an attribute value (false) and as the visible
            // text (true).
            out += "href=\"" + html_escape_reference(url, false) + "\">" +
                   html_escape_reference(url, true) + "</a>";
        } else {
            // Copied without escaping: a run cannot contain '<' or '&', since either one ends it.
            out += e.substr(5);
        }
    }
    return out;
}

// Runs one conversion and returns its error text, "" for none.
template <typename Call> std::string error_of(Call call)
{
    try {
        call();
    } catch (const error::EParseError &e) {
        std::string message = e.message();
        // An empty message would look like success to the callers, which take "" to mean no error.
        FUZZ_CHECK(!message.empty());
        return message;
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // The length is 0 to 7: a first byte of 10 gives 2. An empty target makes the renderer leave
    // the attribute out.
    std::string target = input.bytes(input.byte() % 8);
    std::string markup = input.rest();

    Events expected;
    std::string expected_error = Reference(markup).parse(expected);

    Events events;
    Recorder recorder(markup, events);
    FUZZ_CHECK(error_of([&] { recorder.convert(markup); }) == expected_error);
    // Compared after failed parses as well, so the calls made before the error must match too.
    FUZZ_CHECK(events == expected);
    FUZZ_CHECK(error_of([&] { halml::validate(markup); }) == expected_error);

    // The renderers append to what the string already holds.
    const std::string before = "prefix\n";
    std::string text = before;
    FUZZ_CHECK(error_of([&] { halml::to_text(text, markup); }) == expected_error);
    FUZZ_CHECK(text == before + render_text(expected));
    std::string html = before;
    FUZZ_CHECK(error_of([&] { halml::to_html(html, markup, target); }) == expected_error);
    FUZZ_CHECK(html == before + render_html(expected, target));

    // The escapes get the raw markup whether or not it parsed, so they also see bytes the parser
    // rejects.
    FUZZ_CHECK(html_escape(markup) == html_escape_reference(markup, true));
    FUZZ_CHECK(html_escape_attribute(markup) == html_escape_reference(markup, false));
    FUZZ_CHECK(html_quote_attribute(markup) ==
               "\"" + html_escape_reference(markup, false) + "\"");
    return 0;
}
