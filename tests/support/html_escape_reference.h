#pragma once
// tests/support/html_escape_reference.h: the HTML escapes written straight from their byte rules,
// the yardstick the tests and the halml fuzz target hold the library's escapes against.

#include <string>

// in_text: the text form (a line feed becomes "<BR>\n", a carriage return is dropped);
// otherwise the attribute form.
inline std::string html_escape_reference(const std::string &s, bool in_text)
{
    std::string out;
    for (char c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if (in_text && b == '\n')
            out += "<BR>\n";
        else if (in_text && b == '\r')
            continue;
        else if (b == '"')
            out += "&quot;";
        else if (b == '&')
            out += "&amp;";
        else if (b == '<')
            out += "&lt;";
        else if (b == '>')
            out += "&gt;";
        else if (b < 32)
            out += "&#" + std::to_string(b) + ";";
        else
            out += c;
    }
    return out;
}
