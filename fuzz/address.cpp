// fuzz/address.cpp: dotted quads and GIDs read from text.
// The first byte picks the form, the rest is the text. The value or error must match the fields
// split out afresh and read with the number parsers the forms are built on, and a value read
// must print back to a text that reads as the same value. error::EParseError is the only
// exception allowed out.

#include "base/address_text.h"
#include "base/exception.h"
#include "base/number_text.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

template <typename Call> std::string error_of(Call call)
{
    try {
        call();
    } catch (const error::EParseError &e) {
        return "error: " + e.message();
    }
    return "";
}

std::vector<std::string> fields_of(const std::string &s, char separator)
{
    std::vector<std::string> out;
    std::string field;
    for (char c : s) {
        if (c == separator) {
            if (!field.empty())
                out.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        out.push_back(field);
    return out;
}

void ip(const std::string &s)
{
    std::vector<std::string> fields = fields_of(s, '.');
    std::string expected_error;
    uint32_t expected = 0;
    uint32_t spilled = 0;
    if (fields.size() != 4) {
        expected_error = "error: Malformed IP address: \"" + s + "\"";
    } else {
        for (const std::string &f : fields) {
            uint32_t v = 0;
            expected_error = error_of([&] { v = str2uint(f); });
            if (!expected_error.empty())
                break;
            expected = expected << 8 | (v & 0xFF);
            spilled = spilled << 8 | v;
        }
    }
    uint32_t got = 0;
    FUZZ_CHECK(error_of([&] { got = str2ip(s); }) == expected_error);
    // The unreduced form ends the process on a wrong field count by design: only four are fed.
    if (fields.size() == 4) {
        uint32_t wide = 0;
        FUZZ_CHECK(error_of([&] { wide = int32_str2ip(s); }) == expected_error);
        if (expected_error.empty())
            FUZZ_CHECK(wide == spilled);
    }
    if (!expected_error.empty())
        return;
    FUZZ_CHECK(got == expected);
    std::string text = ip2str(got);
    FUZZ_CHECK(str2ip(text) == got);
    FUZZ_CHECK(text.size() >= 7 && text.size() <= 15);
}

void gid(const std::string &s)
{
    std::vector<std::string> fields = fields_of(s, ':');
    std::string expected_error;
    uint32_t expected = 0;
    if (fields.size() != 4) {
        expected_error = "error: Malformed GID: \"" + s + "\"";
    } else {
        for (const std::string &f : fields) {
            uint8_t v = 0;
            try {
                v = hexstr2byte(f);
            } catch (const error::EParseError &e) {
                expected_error = "error: Malformed GID component: " + error::describe(e);
                break;
            }
            expected = expected << 8 | v;
        }
    }
    uint32_t got = 0;
    FUZZ_CHECK(error_of([&] { got = str2gid(s); }) == expected_error);
    if (!expected_error.empty())
        return;
    FUZZ_CHECK(got == expected);
    std::string text = gid2str(got);
    FUZZ_CHECK(text.size() == 11);
    FUZZ_CHECK(str2gid(text) == got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    bool is_gid = input.byte() & 1;
    std::string text = input.rest();
    if (is_gid)
        gid(text);
    else
        ip(text);
    return 0;
}
