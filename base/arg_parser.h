#pragma once
// base/arg_parser.h: options as bare words, "name" (a flag) or "name=value", checked against the
// names a program accepts. The key of a word is the word itself, or the word up to and including
// its first "=" ("a=b=c" has the key "a=", "=x" the key "="); so "port" and "port=" are
// different names. The result holds every accepted word whole, sorted byte-wise, repeats
// collapsed.

#include <set>
#include <string>

// allowed: a null-terminated array of names ("verbose", "port="), or null to accept every word.
// argv[0] is skipped; argv must hold argc non-null entries. A word whose key is not allowed
// throws error::EParseError "Unknown argument: " + the first such word, whole.
std::set<std::string> parse_arguments(int argc, const char *const *argv,
    const char *const *allowed);

// The words of args, separated by spaces (byte 32 only; empty words dropped). allowed must not be
// null. Throws error::EParseError "Unknown argument: " + the smallest key (byte-wise) that is not
// allowed: the key, so an unknown option shows with its trailing "=".
std::set<std::string> parse_arguments(const std::string &args, const char *const *allowed);
