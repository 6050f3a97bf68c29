#pragma once
// tests/crypto/scripted_fill.h: a deterministic fill callback. It hands out scripted bytes first,
// then bytes from a seeded generator (or one constant byte), and records every request.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace bntest {

struct ScriptedFill {
    std::deque<uint8_t> script;
    std::mt19937 rng{12345};
    int constant = -1; // >= 0: every unscripted byte has this value
    std::vector<size_t> requests;

    static ScriptedFill &instance()
    {
        static ScriptedFill fill;
        return fill;
    }

    // Starts over: empty script, seeded generator, no constant, no recorded requests.
    static ScriptedFill &reset(uint32_t seed = 12345)
    {
        ScriptedFill &f = instance();
        f.script.clear();
        f.rng.seed(seed);
        f.constant = -1;
        f.requests.clear();
        return f;
    }

    // Queues a number's bytes as fill delivers them into limbs: least significant first.
    void push_le(uint64_t value, size_t bytes)
    {
        for (size_t i = 0; i < bytes; i++)
            script.push_back(uint8_t(value >> (8 * i)));
    }

    static void fill(uint8_t *buf, size_t n)
    {
        ScriptedFill &f = instance();
        f.requests.push_back(n);
        for (size_t i = 0; i < n; i++) {
            if (!f.script.empty()) {
                buf[i] = f.script.front();
                f.script.pop_front();
            } else {
                buf[i] = f.constant >= 0 ? uint8_t(f.constant) : uint8_t(f.rng());
            }
        }
    }
};

} // namespace bntest
