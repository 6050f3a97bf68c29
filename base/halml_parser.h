#pragma once
// base/halml_parser.h: the halml markup language and its one parser.
// The parser builds no tree: it walks the input once and reports each construct to a conversion
// object through the virtual operations below, in input order. Their slot order is fixed
// (destructor, then the ten operations as declared); never reorder, insert or drop one.
//
// The language: plain bytes; a newline is a line break and a carriage return is dropped; "&" is
// forbidden outside tags. Tags are <b> <i> <u> with their closing forms, <hr>, and
// <link url="..."> (or url='...'). Tag and attribute names are ASCII letters, case-sensitive;
// white space may stand before a tag's ">" and around the link's "=", never right after "<".

#include <string>

namespace halml {

// The conversion base: every operation does nothing, so an instance is a pure syntax check.
// Derived conversions override the operations; convert() drives them.
class HalmlConversion {
public:
    HalmlConversion() = default;
    HalmlConversion(const HalmlConversion &) = delete;
    HalmlConversion &operator=(const HalmlConversion &) = delete;
    virtual ~HalmlConversion();

    virtual void begin_bold();
    virtual void begin_italic();
    virtual void begin_underline();
    virtual void end_bold();
    virtual void end_italic();
    virtual void end_underline();
    virtual void horizontal_rule();
    // The link's value, the bytes between its quotes.
    virtual void link(const std::string &url);
    virtual void line_break();
    // One whole run of plain text: [begin, end) inside the input, valid only during the call.
    // A run never holds "<", "&", a newline or a carriage return.
    virtual void text(const char *begin, const char *end);

    // Parses input, calling the operations of *this in input order. Throws error::EParseError at
    // the first error; the operations called before it have had their effect, and the call for a
    // tag comes before its terminator is checked, so a malformed last tag may have produced its
    // call. Any other exception from inside the parse (an operation's own, an allocation
    // failure) ends the program through the terminate handler.
    void convert(const std::string &input);
};

// Returns when input is well-formed; throws error::EParseError otherwise.
void validate(const std::string &input);

} // namespace halml
