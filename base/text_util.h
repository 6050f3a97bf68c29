#pragma once
// base/text_util.h: byte-string splitting, joining, escaping, trimming and display forms.
// No character set: case rules and character classes are the POSIX locale's (ASCII), and every
// byte of 128 and above is an ordinary character. Inputs are not changed unless said so.

#include <list>
#include <string>
#include <vector>

// Fields are the pieces between separators plus the piece after the last one; an empty piece is
// a field only when keep_empty is set. So "a,,b," gives a, b, or a, "", b, "" with empty fields;
// the empty text gives nothing, or one empty field. The forms with out empty it first.
std::list<std::string> split(const std::string &s, char delim, bool keep_empty);
void split(std::list<std::string> &out, const std::string &s, char delim, bool keep_empty);
void split(std::vector<std::string> &out, const std::string &s, char delim, bool keep_empty);
// The same, with every byte of delims a separator.
std::list<std::string> split_any(const std::string &s, const std::string &delims, bool keep_empty);
void split_any(std::vector<std::string> &out, const std::string &s, const std::string &delims,
    bool keep_empty);

// "a", "a and b", "a, b and c"; the empty list gives "".
std::string join_with_and(const std::list<std::string> &list);

// The escaped list form: every element, the first included, is written after delim, with a
// backslash before each delim and backslash it holds. The empty list gives "".
std::string join_escaped(const std::list<std::string> &list, char delim);
// Reads that form back, appending the fields to out (not emptied first); the empty text appends
// nothing. A text that does not start with delim throws error::EParseError "String does not
// contain delimiter as first character" before anything is appended. A backslash takes the next
// byte literally; one at the very end is dropped.
void split_escaped(std::list<std::string> &out, const std::string &s, char delim);

// Without every leading and trailing byte equal to ch, or found in chars.
std::string trim(const std::string &s, char ch);
std::string trim(const std::string &s, const std::string &chars);
// Removes all trailing newlines from s itself (carriage returns stay); returns s.
std::string &chomp(std::string &s);
std::string to_upper(const std::string &s);
std::string to_lower(const std::string &s);

// Replaces the first occurrence of pattern in s, searching again from the start each time, until
// none is left: so text formed by a replacement and its neighbours is replaced again ("aa" by "a"
// turns "aaaa" into "a"). That rescan could never end for an empty pattern or one that occurs in
// its replacement: an empty pattern changes nothing, and a pattern inside its replacement is
// replaced once per occurrence, left to right, without rescanning replaced text. Returns s.
std::string &replace_all(std::string &s, const std::string &pattern,
    const std::string &replacement);

// Backslash escaping: \a \b \t \n \v \f \r for bytes 7 to 13, "\%03o" for the other bytes below
// 32; quote_string also escapes " ' and backslash, and puts the text in double quotes.
std::string quote_string(const std::string &s);
std::string escape_control_chars(const std::string &s);
// A backslash before every " and ' (backslashes themselves are not doubled).
std::string escape_quotes(const std::string &s);

// Every line end becomes CR LF: a lone LF, a lone CR (also at the very end) and CR LF itself.
std::string to_crlf(const std::string &s);

// Breaks each line longer than 72 bytes at its last blank (space or tab) at position 72 or less,
// or failing that its first blank after 72, dropping that blank; a line without a usable blank
// stays long. Every output line ends with a newline; the empty text gives "".
std::string wrap_text(std::string s);

// s padded with spaces to width bytes, or its first width - 3 bytes and "..." when longer. A
// longer s with width below 3 is a broken invariant and ends the process.
std::string dot_string_width(const std::string &s, unsigned width);

// s cut down to max_length bytes by replacing its middle with filler: with x = (max_length -
// filler length) * 0.5 in single precision, the first ceil(x) bytes, filler, the last trunc(x).
// Single precision makes lengths of 2^24 and more land a byte off. filler must not be longer than
// max_length.
std::string shorten_middle(const std::string &s, size_t max_length, const std::string &filler);

// URL-encoded form data: "%hh" through hexstr2uint (its errors pass through), "+" a space. A "%"
// with fewer than two bytes after it throws error::EParseError "Unable to parse hexhex at \"...\"".
std::string url_decode(const std::string &s);

// Natural order: runs of digits compare as numbers, a longer run being larger (leading zeros
// count, so "007" > "8"); other bytes compare as signed bytes. Returns -1, 0 or 1.
int natural_compare(const std::string &a, const std::string &b);
// The shorter string is smaller whatever its contents; equal lengths compare upper-cased bytes,
// giving their difference as signed bytes, or 0.
int compare_nocase(const std::string &a, const std::string &b);
