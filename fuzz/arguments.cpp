// fuzz/arguments.cpp: the argument parser, string and vector forms.
// Input: a byte giving how many allowed names follow (each ended by a newline; 7 means no
// list at all for the vector form), then the arguments text. The string form must give the
// words split at spaces or fail with the smallest key not allowed; the vector form, fed the
// pieces between single spaces, empty ones included, must fail with the first word whose key
// is not allowed. error::EParseError is the only exception allowed out.

#include "base/arg_parser.h"
#include "base/exception.h"
#include "fuzz/fuzz_support.h"

#include <set>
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

std::string key_of(const std::string &word)
{
    size_t eq = word.find('=');
    return eq == std::string::npos ? word : word.substr(0, eq + 1);
}

std::vector<std::string> pieces(const std::string &s, bool keep_empty)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t space = s.find(' ', start);
        std::string piece = s.substr(start, space == std::string::npos ? std::string::npos
                                                                        : space - start);
        if (keep_empty || !piece.empty())
            out.push_back(piece);
        if (space == std::string::npos)
            return out;
        start = space + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    int count = input.byte() % 8;
    bool no_list = count == 7;
    std::vector<std::string> names;
    for (int i = 0; i < count && !no_list; i++)
        names.push_back(input.until('\n'));
    std::string args = input.rest();

    // Allowed names are C strings: each ends, for the parser, at its first NUL.
    std::set<std::string> allowed;
    std::vector<const char *> list;
    for (const std::string &n : names) {
        allowed.insert(n.c_str());
        list.push_back(n.c_str());
    }
    list.push_back(nullptr);

    // String form: the text is a whole string, NUL bytes and all.
    std::set<std::string> words;
    std::set<std::string> bad;
    for (const std::string &w : pieces(args, false)) {
        words.insert(w);
        if (!allowed.count(key_of(w)))
            bad.insert(key_of(w));
    }
    std::set<std::string> got;
    std::string error = error_of([&] { got = parse_arguments(args, list.data()); });
    if (!bad.empty()) {
        FUZZ_CHECK(error == "error: Unknown argument: " + *bad.begin());
    } else {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(got == words);
    }

    // Vector form: the words between single spaces, empty ones kept.
    std::vector<std::string> vector_words = pieces(args, true);
    std::vector<const char *> argv{"program"};
    for (const std::string &w : vector_words)
        argv.push_back(w.c_str());
    std::string first_bad;
    std::set<std::string> vector_expected;
    for (const std::string &w : vector_words) {
        std::string word = w.c_str();
        if (!no_list && !allowed.count(key_of(word))) {
            first_bad = word;
            break;
        }
        vector_expected.insert(word);
    }
    got.clear();
    error = error_of([&] {
        got = parse_arguments(static_cast<int>(argv.size()), argv.data(),
                              no_list ? nullptr : list.data());
    });
    bool any_bad = false;
    for (const std::string &w : vector_words)
        any_bad = any_bad || (!no_list && !allowed.count(key_of(std::string(w.c_str()))));
    if (any_bad) {
        FUZZ_CHECK(error == "error: Unknown argument: " + first_bad);
    } else {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(got == vector_expected);
    }
    return 0;
}
