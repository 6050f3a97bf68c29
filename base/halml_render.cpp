// base/halml_render.cpp: the text and HTML conversions and the HTML escapes.
// Neither conversion escapes text runs: the parser never hands over "<" or "&" in one.

#include "base/halml_render.h"

#include <string>
#include <string_view>

using namespace std::string_view_literals;

namespace halml {

namespace {

// Bytes that an escape changes: the four specials and everything below 32.
bool needs_escape(unsigned char b)
{
    // The parameter is unsigned so that bytes of 128 and above do not compare as negative, and so
    // below 32, where char is signed. Callers cast before passing a byte.
    return b < 32 || b == '"' || b == '&' || b == '<' || b == '>';
}

// Runs of ordinary bytes are copied whole. in_text gives newline and carriage return their
// text-content rules instead of "&#n;".
void append_escaped(std::string &out, const std::string &s, bool in_text)
{
    const char *p = s.data();
    const char *end = p + s.size();
    // Each pass copies one run, which may be empty, and then handles the single byte that stopped
    // it.
    while (p < end) {
        const char *run = p;
        while (p < end && !needs_escape(static_cast<unsigned char>(*p)))
            p++;
        out.append(run, static_cast<size_t>(p - run));
        // A run can end at the end of the string. Without this test the next line would read a
        // byte that is not part of s.
        if (p == end)
            break;
        unsigned char b = static_cast<unsigned char>(*p++);
        if (in_text && b == '\n') {
            out.append("<BR>\n"sv);
        } else if (in_text && b == '\r') {
            // Dropping the carriage return lets a "\r\n" pair yield one line break, written for
            // its newline.
            continue;
        } else if (b == '"') {
            out.append("&quot;"sv);
        } else if (b == '&') {
            out.append("&amp;"sv);
        } else if (b == '<') {
            out.append("&lt;"sv);
        } else if (b == '>') {
            out.append("&gt;"sv);
        } else {
            // A byte below 32: one or two decimal digits.
            char code[8] = {'&', '#'};
            int n = 2;
            // The tens digit is left out below 10, so byte 9 gives "&#9;" and byte 27 gives
            // "&#27;". The longest form is five bytes, well within code.
            if (b >= 10)
                code[n++] = static_cast<char>('0' + b / 10);
            code[n++] = static_cast<char>('0' + b % 10);
            code[n++] = ';';
            out.append(code, static_cast<size_t>(n));
        }
    }
}

} // namespace

HalmlTextConversion::HalmlTextConversion(std::string &out) : out_(&out)
{
}

void HalmlTextConversion::begin_bold()
{
    // All three kinds of emphasis share this counter. With italic inside bold it reaches 2, and
    // ending the italic leaves 1, so the rest of the bold text still comes out in capitals.
    depth_++;
}

void HalmlTextConversion::begin_italic()
{
    depth_++;
}

void HalmlTextConversion::begin_underline()
{
    depth_++;
}

void HalmlTextConversion::end_bold()
{
    depth_--;
}

void HalmlTextConversion::end_italic()
{
    depth_--;
}

void HalmlTextConversion::end_underline()
{
    depth_--;
}

void HalmlTextConversion::horizontal_rule()
{
    out_->append("\n"sv);
    out_->append(72, '-');
    out_->append("\n"sv);
}

void HalmlTextConversion::link(const std::string &url)
{
    // The address does not pass through text(), so it keeps its case even inside emphasis, where
    // capitals could change what it points to.
    out_->append(url);
}

void HalmlTextConversion::line_break()
{
    out_->append("\n"sv);
}

void HalmlTextConversion::text(const char *begin, const char *end)
{
    // The old size marks where this run starts. Only bytes from there on are capitalised, so
    // earlier output, including what the caller already had in the string, stays as it was.
    size_t from = out_->size();
    out_->append(begin, static_cast<size_t>(end - begin));
    if (depth_ == 0)
        return;
    for (size_t i = from; i < out_->size(); i++) {
        char &c = (*out_)[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

HalmlHtmlConversion::HalmlHtmlConversion(std::string &out, const std::string &target)
    : out_(&out),
      target_attribute_(target.empty() ? "" : "target=" + html_quote_attribute(target) + " ")
{
}

void HalmlHtmlConversion::begin_bold()
{
    out_->append("<b>"sv);
}

void HalmlHtmlConversion::begin_italic()
{
    out_->append("<i>"sv);
}

void HalmlHtmlConversion::begin_underline()
{
    out_->append("<u>"sv);
}

void HalmlHtmlConversion::end_bold()
{
    out_->append("</b>"sv);
}

void HalmlHtmlConversion::end_italic()
{
    out_->append("</i>"sv);
}

void HalmlHtmlConversion::end_underline()
{
    out_->append("</u>"sv);
}

void HalmlHtmlConversion::horizontal_rule()
{
    out_->append("<hr>"sv);
}

void HalmlHtmlConversion::link(const std::string &url)
{
    out_->append("<a "sv);
    out_->append(target_attribute_);
    out_->append("href=\""sv);
    // The address is written twice under different rules: a newline becomes "&#10;" inside the
    // attribute, but a line break in the visible text.
    append_escaped(*out_, url, false);
    out_->append("\">"sv);
    append_escaped(*out_, url, true);
    out_->append("</a>"sv);
}

void HalmlHtmlConversion::line_break()
{
    out_->append("<br>\n"sv);
}

void HalmlHtmlConversion::text(const char *begin, const char *end)
{
    out_->append(begin, static_cast<size_t>(end - begin));
}

void to_text(std::string &out, const std::string &input)
{
    HalmlTextConversion conversion(out);
    conversion.convert(input);
}

void to_html(std::string &out, const std::string &input, const std::string &target)
{
    HalmlHtmlConversion conversion(out, target);
    conversion.convert(input);
}

} // namespace halml

std::string html_escape(const std::string &s)
{
    std::string out;
    halml::append_escaped(out, s, true);
    return out;
}

std::string html_escape_attribute(const std::string &s)
{
    std::string out;
    halml::append_escaped(out, s, false);
    return out;
}

std::string html_quote_attribute(const std::string &s)
{
    // Quotes inside s become "&quot;", so only the two added here delimit the value.
    std::string out = "\"";
    halml::append_escaped(out, s, false);
    out += '"';
    return out;
}
