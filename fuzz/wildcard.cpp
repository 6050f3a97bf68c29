// fuzz/wildcard.cpp: wildcard_match against the plain recursive definition of a match.
// Input: the text, a NUL, the pattern (up to the next NUL). The reference tries, at each "*",
// the rest of the pattern here, the same "*" one byte further, and the rest of the pattern one
// byte further; remembering the outcome of each (text, pattern) position keeps it polynomial
// without changing what it answers.

#include "fuzz/fuzz_support.h"
#include "os/file_util.h"

#include <string>
#include <vector>

namespace {

class Reference {
public:
    Reference(const std::string &text, const std::string &pattern)
        : text_(text), pattern_(pattern), memo_((text.size() + 1) * (pattern.size() + 1), -1)
    {
    }

    bool match(size_t t, size_t p)
    {
        signed char &known = memo_[t * (pattern_.size() + 1) + p];
        if (known < 0)
            known = static_cast<signed char>(compute(t, p));
        return known != 0;
    }

private:
    bool compute(size_t t, size_t p)
    {
        if (t == text_.size()) {
            for (size_t i = p; i < pattern_.size(); i++) {
                if (pattern_[i] != '*')
                    return false;
            }
            return true;
        }
        if (p == pattern_.size())
            return false;
        if (pattern_[p] == '*')
            return match(t, p + 1) || match(t + 1, p) || match(t + 1, p + 1);
        if (pattern_[p] == '?' || pattern_[p] == text_[t])
            return match(t + 1, p + 1);
        return false;
    }

    const std::string &text_;
    const std::string &pattern_;
    std::vector<signed char> memo_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    std::string text = input.until('\0');
    std::string pattern = input.until('\0');
    // The reference's table grows with the product of the lengths and its recursion with their
    // sum; longer inputs add nothing a matcher of these lengths does not already show.
    if (text.size() > 512 || pattern.size() > 512)
        return 0;
    int got = wildcard_match(text.c_str(), pattern.c_str());
    FUZZ_CHECK(got == 0 || got == 1);
    FUZZ_CHECK(got == Reference(text, pattern).match(0, 0));
    return 0;
}
