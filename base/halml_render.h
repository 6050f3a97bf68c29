#pragma once
// base/halml_render.h: halml rendered as plain text or as HTML, and the HTML escapes.
// The renderers append to the caller's string and never clear it; after a parse error it keeps
// what was appended before the error, so callers that need all or nothing render into a scratch
// string first.

#include "base/halml_parser.h"

#include <cstdint>
#include <string>

namespace halml {

// Plain text: emphasis of any kind shows as capital letters (ASCII only), a link as its bare
// address, a rule as a newline, 72 "-" and a newline. Lives for one call of to_text.
class HalmlTextConversion final : public HalmlConversion {
public:
    // out must outlive the conversion; it is only appended to.
    explicit HalmlTextConversion(std::string &out);

    void begin_bold() override;
    void begin_italic() override;
    void begin_underline() override;
    void end_bold() override;
    void end_italic() override;
    void end_underline() override;
    void horizontal_rule() override;
    void link(const std::string &url) override;
    void line_break() override;
    void text(const char *begin, const char *end) override;

private:
    std::string *out_;
    int64_t depth_ = 0; // open b, i and u elements together
};

// HTML: the elements as <b> <i> <u> <hr>, a line break as "<br>\n", a link as
// <a target="T" href="U">V</a> (target part only when a target was given), text unchanged (a text
// run cannot hold "<" or "&"). Lives for one call of to_html.
class HalmlHtmlConversion final : public HalmlConversion {
public:
    // out must outlive the conversion; it is only appended to. An empty target writes no target
    // attribute.
    HalmlHtmlConversion(std::string &out, const std::string &target);

    void begin_bold() override;
    void begin_italic() override;
    void begin_underline() override;
    void end_bold() override;
    void end_italic() override;
    void end_underline() override;
    void horizontal_rule() override;
    void link(const std::string &url) override;
    void line_break() override;
    void text(const char *begin, const char *end) override;

private:
    std::string *out_;
    std::string target_attribute_; // "" or "target=\"T\" " with T attribute-escaped
};

// Append the rendering of input to out; throw error::EParseError as HalmlConversion::convert.
void to_text(std::string &out, const std::string &input);
void to_html(std::string &out, const std::string &input, const std::string &target);

} // namespace halml

// Text content: newline as "<BR>\n" (upper case, unlike the renderer's "<br>\n"), carriage
// return dropped, " & < > as entities, other bytes below 32 as "&#n;"; bytes of 32 and above
// (127 and 128 to 255 included) unchanged.
std::string html_escape(const std::string &s);
// The same, except that newline and carriage return become "&#10;" and "&#13;".
std::string html_escape_attribute(const std::string &s);
// html_escape_attribute in double quotes.
std::string html_quote_attribute(const std::string &s);
