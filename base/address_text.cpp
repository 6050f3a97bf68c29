// base/address_text.cpp: dotted quads and GIDs to and from text.
// Splitting drops empty fields, so stray separators at either end or doubled ones are accepted.

#include "base/address_text.h"

#include "base/exception.h"
#include "base/number_text.h"
#include "base/text_util.h"

#include <vector>

namespace {

// The four bytes of v, most significant first, each through to_text, joined by separator.
template <typename ToText>
std::string join_bytes(uint32_t v, const char *separator, ToText to_text)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            out += separator;
        out += to_text(static_cast<int>((v >> shift) & 0xff));
    }
    return out;
}

// The fields of a dotted quad as numbers; false when there are not four of them.
bool quad_fields(const std::string &s, uint32_t fields[4])
{
    std::vector<std::string> parts;
    split(parts, s, '.', false);
    if (parts.size() != 4)
        return false;
    for (size_t i = 0; i < 4; i++)
        fields[i] = str2uint(parts[i]);
    return true;
}

} // namespace

std::string ip2str(uint32_t v)
{
    return join_bytes(v, ".", [](int b) { return uint2str(b); });
}

uint32_t str2ip(const std::string &s)
{
    uint32_t f[4];
    if (!quad_fields(s, f))
        throw error::EParseError("Malformed IP address: \"" + s + "\"");
    return (f[0] & 0xff) << 24 | (f[1] & 0xff) << 16 | (f[2] & 0xff) << 8 | (f[3] & 0xff);
}

uint32_t int32_str2ip(const std::string &s)
{
    uint32_t f[4];
    if (!quad_fields(s, f))
        assertion_failed("int32_str2ip invalid [" + s + "]");
    return ((f[0] * 256 | f[1]) * 256 | f[2]) * 256 | f[3];
}

std::string gid2str(uint32_t v)
{
    return join_bytes(v, ":", [](int b) { return byte2hex(b); });
}

uint32_t str2gid(const std::string &s)
{
    std::vector<std::string> parts;
    split(parts, s, ':', false);
    if (parts.size() != 4)
        throw error::EParseError("Malformed GID: \"" + s + "\"");
    uint32_t v = 0;
    for (const std::string &part : parts) {
        uint8_t b = 0;
        try {
            b = hexstr2byte(part);
        } catch (const error::EParseError &e) {
            throw error::EParseError("Malformed GID component: " + error::describe(e));
        }
        v = v << 8 | b;
    }
    return v;
}
