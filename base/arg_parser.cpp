// base/arg_parser.cpp: both forms of the argument check. The vector form reports the first bad
// word in command-line order; the string form sorts the keys first and reports the smallest.

#include "base/arg_parser.h"

#include "base/exception.h"
#include "base/text_util.h"

#include <vector>

namespace {

// The array must end with a null pointer, the loop's only stop. A null allowed itself would be
// dereferenced, so the vector form tests for it before calling.
std::set<std::string> allowed_names(const char *const *allowed)
{
    std::set<std::string> names;
    for (const char *const *p = allowed; *p; p++)
        names.insert(*p);
    return names;
}

std::string key_of(const std::string &word)
{
    // For "port=80" find gives 4 and the cut keeps five characters, "port=". That matches an
    // allowed "port=" but not a plain "port".
    size_t equals = word.find('=');
    return equals == std::string::npos ? word : word.substr(0, equals + 1);
}

} // namespace

std::set<std::string> parse_arguments(int argc, const char *const *argv,
    const char *const *allowed)
{
    std::set<std::string> result;
    if (argc < 2)
        return result;
    const std::set<std::string> names = allowed ? allowed_names(allowed) : std::set<std::string>();
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        // With a null allowed the test stops at its first operand, so the empty names set rejects
        // nothing.
        if (allowed && names.count(key_of(word)) == 0)
            throw error::EParseError("Unknown argument: " + word);
        result.insert(word);
    }
    return result;
}

std::set<std::string> parse_arguments(const std::string &args, const char *const *allowed)
{
    const std::set<std::string> names = allowed_names(allowed);
    std::vector<std::string> words;
    split(words, args, ' ', false);
    std::set<std::string> keys;
    for (const std::string &word : words)
        keys.insert(key_of(word));
    // Walking the set gives byte order, so "zeta beta" with neither allowed reports beta. Words
    // sharing a key are checked once.
    for (const std::string &key : keys) {
        if (names.count(key) == 0)
            throw error::EParseError("Unknown argument: " + key);
    }
    return std::set<std::string>(words.begin(), words.end());
}
