// base/halml_render.cpp: the text and HTML conversions and the HTML escapes.
// Neither conversion escapes text runs: the parser never hands over "<" or "&" in one.

#include "base/halml_render.h"

#include <string>


namespace halml {

HalmlTextConversion::HalmlTextConversion(std::string &out) : out_(&out)
{
}

void HalmlTextConversion::begin_bold()
{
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
    out_->append("\n");
    out_->append(72, '-');
    out_->append("\n");
}

void HalmlTextConversion::link(const std::string &url)
{
    out_->append(url);
}

void HalmlTextConversion::line_break()
{
    out_->append("\n");
}

void HalmlTextConversion::text(const char *begin, const char *end)
{
    size_t from = out_->size();
    out_->append(begin, end);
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
    out_->append("<b>");
}

void HalmlHtmlConversion::begin_italic()
{
    out_->append("<i>");
}

void HalmlHtmlConversion::begin_underline()
{
    out_->append("<u>");
}

void HalmlHtmlConversion::end_bold()
{
    out_->append("</b>");
}

void HalmlHtmlConversion::end_italic()
{
    out_->append("</i>");
}

void HalmlHtmlConversion::end_underline()
{
    out_->append("</u>");
}

void HalmlHtmlConversion::horizontal_rule()
{
    out_->append("<hr>");
}

void HalmlHtmlConversion::link(const std::string &url)
{
    out_->append("<a ");
    out_->append(target_attribute_);
    out_->append("href=");
    out_->append(html_quote_attribute(url));
    out_->append(">");
    out_->append(html_escape(url));
    out_->append("</a>");
}

void HalmlHtmlConversion::line_break()
{
    out_->append("<br>\n");
}

void HalmlHtmlConversion::text(const char *begin, const char *end)
{
    out_->append(begin, end);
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

namespace {

// in_text: newline and carriage return get their text-content rules instead of "&#n;".
std::string escape(const std::string &s, bool in_text)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if (in_text && b == '\n') {
            out += "<BR>\n";
        } else if (in_text && b == '\r') {
            continue;
        } else if (b == '"') {
            out += "&quot;";
        } else if (b == '&') {
            out += "&amp;";
        } else if (b == '<') {
            out += "&lt;";
        } else if (b == '>') {
            out += "&gt;";
        } else if (b < 32) {
            out += "&#";
            out += std::to_string(b);
            out += ';';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string html_escape(const std::string &s)
{
    return escape(s, true);
}

std::string html_escape_attribute(const std::string &s)
{
    return escape(s, false);
}

std::string html_quote_attribute(const std::string &s)
{
    return "\"" + html_escape_attribute(s) + "\"";
}
