// base/text_util.cpp: the byte-string utilities.
// Character tests are spelled out rather than taken from <cctype>: the bytes of 128 and above are
// negative as char, and the rules must not depend on the locale.

#include "base/text_util.h"

#include "base/exception.h"
#include "base/number_text.h"

#include <cmath>
#include <cstdio>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_blank(char c)
{
    // Newline is not included: wrap_text has already cut its input into lines before it looks for
    // blanks.
    return c == ' ' || c == '\t';
}

template <typename Out, typename IsSeparator>
void split_into(Out &out, const std::string &s, bool keep_empty, IsSeparator is_separator)
{
    // Earlier contents are discarded, unlike split_escaped, which appends to its list.
    out.clear();
    if (s.empty()) {
        if (keep_empty)
            out.emplace_back();
        return;
    }
    size_t start = 0;
    // The index runs one past the last byte, so the end of the string closes the last field as a
    // separator would. With keep_empty "a,,b," gives "a", "", "b" and ""; without it, "a" and "b".
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && !is_separator(s[i]))
            continue;
        if (i > start || keep_empty)
            out.emplace_back(s, start, i - start);
        start = i + 1;
    }
}

// Shared by quote_string (full) and escape_control_chars.
std::string escape(const std::string &s, bool full)
{
    // Indexed by byte value minus 7, so the order matters: 7 is "a", 10 is "n" and 13 is "r".
    static const char letters[] = "abtnvfr";
    std::string out;
    for (char c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 7 && b <= 13) {
            out += '\\';
            out += letters[b - 7];
        } else if (b < 32) {
            char buf[8];
            // Always three octal digits, so that a digit following in the text cannot be taken as
            // part of the escape: byte 1 before "2" gives "\0012".
            snprintf(buf, sizeof buf, "\\%03o", b);
            out += buf;
        } else if (full && (c == '"' || c == '\'' || c == '\\')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::list<std::string> split(const std::string &s, char delim, bool keep_empty)
{
    std::list<std::string> out;
    split(out, s, delim, keep_empty);
    return out;
}

void split(std::list<std::string> &out, const std::string &s, char delim, bool keep_empty)
{
    split_into(out, s, keep_empty, [delim](char c) { return c == delim; });
}

void split(std::vector<std::string> &out, const std::string &s, char delim, bool keep_empty)
{
    split_into(out, s, keep_empty, [delim](char c) { return c == delim; });
}

std::list<std::string> split_any(const std::string &s, const std::string &delims, bool keep_empty)
{
    std::list<std::string> out;
    // Each byte of delims separates on its own; the string is not matched as a whole. Splitting
    // "a, b" at ", " with keep_empty therefore gives "a", "" and "b".
    split_into(out, s, keep_empty,
        [&delims](char c) { return delims.find(c) != std::string::npos; });
    return out;
}

void split_any(std::vector<std::string> &out, const std::string &s, const std::string &delims,
    bool keep_empty)
{
    split_into(out, s, keep_empty,
        [&delims](char c) { return delims.find(c) != std::string::npos; });
}

std::string join_with_and(const std::list<std::string> &list)
{
    std::string out;
    size_t left = list.size();
    for (const std::string &item : list) {
        out += item;
        left--;
        // left now counts the items still to come. For a, b, c it is 2, 1 and 0, which gives "a, b
        // and c".
        if (left > 1)
            out += ", ";
        else if (left == 1)
            out += " and ";
    }
    return out;
}

std::string join_escaped(const std::list<std::string> &list, char delim)
{
    std::string out;
    for (const std::string &item : list) {
        // The delimiter goes before each item, not between items. An empty list thus gives ""
        // while a list holding one empty string gives a lone delimiter, and split_escaped can tell
        // them apart.
        out += delim;
        for (char c : item) {
            if (c == delim || c == '\\')
                out += '\\';
            out += c;
        }
    }
    return out;
}

void split_escaped(std::list<std::string> &out, const std::string &s, char delim)
{
    if (s.empty())
        return;
    // Checked before anything is appended, so out is unchanged when this throws.
    if (s[0] != delim)
        throw error::EParseError("String does not contain delimiter as first character");
    std::string field;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i] == '\\') {
            // The byte after a backslash is taken literally, even if it is the delimiter, which
            // undoes join_escaped. A lone backslash at the very end adds nothing.
            if (++i < s.size())
                field += s[i];
        } else if (s[i] == delim) {
            out.push_back(field);
            field.clear();
        } else {
            field += s[i];
        }
    }
    // The last field has no delimiter after it, so it is added here. A string of just the
    // delimiter gives one empty field.
    out.push_back(field);
}

std::string trim(const std::string &s, char ch)
{
    return trim(s, std::string(1, ch));
}

std::string trim(const std::string &s, const std::string &chars)
{
    size_t first = s.find_first_not_of(chars);
    if (first == std::string::npos)
        return "";
    // Needs no check of its own: a byte outside chars was found above, so this search finds that
    // one or a later one.
    size_t last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

std::string &chomp(std::string &s)
{
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

std::string to_upper(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        c = upper(c);
    return out;
}

std::string to_lower(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        c = lower(c);
    return out;
}

std::string &replace_all(std::string &s, const std::string &pattern,
    const std::string &replacement)
{
    // An empty pattern matches at every position, so the replacing would never come to an end.
    if (pattern.empty())
        return s;
    // When the replacement contains the pattern, searching inside inserted text would find it
    // again forever. The search therefore resumes after each insertion: "a" to "aa" turns "aba"
    // into "aabaa".
    if (replacement.find(pattern) != std::string::npos) {
        for (size_t at = s.find(pattern); at != std::string::npos;
             at = s.find(pattern, at + replacement.size())) {
            s.replace(at, pattern.size(), replacement);
        }
        return s;
    }
    // The text before (found - pattern length + 1) held no occurrence and is unchanged, so the
    // search from the start may resume there and finds the same first occurrence.
    size_t from = 0;
    // Occurrences that form across a replacement are replaced too: removing "ab" from "aabb"
    // leaves "ab" after the first step and nothing after the second.
    for (size_t at = s.find(pattern, from); at != std::string::npos; at = s.find(pattern, from)) {
        s.replace(at, pattern.size(), replacement);
        from = at + 1 >= pattern.size() ? at + 1 - pattern.size() : 0;
    }
    return s;
}

std::string quote_string(const std::string &s)
{
    return "\"" + escape(s, true) + "\"";
}

std::string escape_control_chars(const std::string &s)
{
    return escape(s, false);
}

std::string escape_quotes(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\'')
            out += '\\';
        out += c;
    }
    return out;
}

std::string to_crlf(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\n') {
            out += "\r\n";
        } else if (s[i] == '\r') {
            out += "\r\n";
            // The newline of a "\r\n" pair is skipped because the pair has already been written,
            // so text that uses "\r\n" throughout comes out unchanged.
            if (i + 1 < s.size() && s[i + 1] == '\n')
                i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string wrap_text(std::string s)
{
    const size_t width = 72;
    std::string out;
    while (!s.empty()) {
        size_t end = s.find('\n');
        std::string line = s.substr(0, end);
        // The parameter is a copy that is consumed line by line. A last line without a newline
        // empties it, and still gets a newline in the output.
        s.erase(0, end == std::string::npos ? std::string::npos : end + 1);
        while (line.size() > width) {
            size_t blank = std::string::npos;
            // Keeps the last blank found. Index 72 is included because a break there leaves
            // exactly 72 bytes, and it exists because the line is longer than width.
            for (size_t i = 0; i <= width; i++)
                if (is_blank(line[i]))
                    blank = i;
            // A word longer than the width is not cut: the break moves to the first blank after
            // it, or the rest of the line stays whole if there is none.
            if (blank == std::string::npos) {
                for (size_t i = width + 1; i < line.size() && blank == std::string::npos; i++)
                    if (is_blank(line[i]))
                        blank = i;
            }
            if (blank == std::string::npos)
                break;
            out.append(line, 0, blank);
            out += '\n';
            // The blank itself is removed, as the newline takes its place. At least one byte goes
            // each time, so the loop ends.
            line.erase(0, blank + 1);
        }
        out += line;
        out += '\n';
    }
    return out;
}

std::string dot_string_width(const std::string &s, unsigned width)
{
    if (s.size() <= width)
        return s + std::string(width - s.size(), ' ');
    // Only reached when s must be cut, so a width below 3 is accepted for text that fits. Width 5
    // turns "abcdefg" into "ab...".
    if (width < 3)
        assertion_failed("short length given to dot_string_width");
    return s.substr(0, width - 3) + "...";
}

std::string shorten_middle(const std::string &s, size_t max_length, const std::string &filler)
{
    if (s.size() <= max_length)
        return s;
    // The filler must be no longer than max_length, as the subtraction is unsigned. For 10 and
    // "..." half is 3.5, so head is 4, tail is 3 and the result is 10 bytes long.
    float half = static_cast<float>(max_length - filler.size()) * 0.5f;
    size_t head = static_cast<size_t>(std::ceil(half));
    size_t tail = static_cast<size_t>(std::trunc(half));
    return s.substr(0, head) + filler + s.substr(s.size() - tail);
}

std::string url_decode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%') {
            if (s.size() - i < 3)
                throw error::EParseError("Unable to parse hexhex at \"" + s.substr(i, 3) + "\"");
            // "%41" gives byte 65, "A". For a pair like "%zz" the EParseError comes from
            // hexstr2uint.
            out += static_cast<char>(hexstr2uint(s.substr(i + 1, 2)) & 0xff);
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

int natural_compare(const std::string &a, const std::string &b)
{
    size_t i = 0;
    for (;;) {
        if (i >= a.size())
            return i >= b.size() ? 0 : -1;
        if (i >= b.size())
            return 1;
        if (!is_digit(a[i]) || !is_digit(b[i])) {
            // The explicit signed type fixes the order on every platform: bytes of 128 and above
            // sort before ASCII.
            signed char x = static_cast<signed char>(a[i]);
            signed char y = static_cast<signed char>(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
            i++;
            continue;
        }
        // Everything before i was equal in both strings, so one index serves both and the two
        // digit runs start together.
        size_t end_a = i;
        while (end_a < a.size() && is_digit(a[end_a]))
            end_a++;
        size_t end_b = i;
        while (end_b < b.size() && is_digit(b[end_b]))
            end_b++;
        // The longer run counts as the larger number, so "file10" sorts after "file9". Leading
        // zeros count as digits: "a007" sorts after "a10".
        if (end_a != end_b)
            return end_a > end_b ? 1 : -1;
        // With equal lengths the first differing digit decides. Nothing is converted to a number,
        // so runs of any length compare without overflow.
        for (; i < end_a; i++)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
    }
}

int compare_nocase(const std::string &a, const std::string &b)
{
    // Length decides before content, so this is not alphabetical order: "b" sorts before "AA".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); i++) {
        // Folding to upper case affects the order as well as equality: "_" (95) sorts after the
        // letters, which end at 90.
        signed char x = static_cast<signed char>(upper(a[i]));
        signed char y = static_cast<signed char>(upper(b[i]));
        if (x != y)
            return x - y;
    }
    return 0;
}
