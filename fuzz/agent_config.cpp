// fuzz/agent_config.cpp: reading and rewriting an arbitrary configuration file.
// Input: a flag byte (bits 0-3: which of the four keys get a new value; bit 4: no file at all),
// four short new values, then the file's bytes. The file is read, the read values are compared
// with an independent line classifier, the file is rewritten with the new values, and the result
// must be exactly the old lines with only the owned values replaced and the missing keys
// appended; a second read must give the written values. Every file lives in the target's own
// temporary directory, and standard input is /dev/null, so the creation question never waits.

#include "fuzz/fuzz_support.h"
#include "tool/agent_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const KEYS[4] = {"domain", "name", "server_port", "server_list"};

std::string g_dir;
std::string g_path, g_tmp, g_bak;

void remove_files()
{
    unlink(g_path.c_str());
    unlink(g_tmp.c_str());
    unlink(g_bak.c_str());
}

void remove_dir()
{
    remove_files();
    rmdir(g_dir.c_str());
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    FUZZ_CHECK(f);
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    fclose(f);
    return out;
}

void write_file(const std::string &path, const std::string &contents)
{
    FILE *f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(fwrite(contents.data(), 1, contents.size(), f) == contents.size());
    FUZZ_CHECK(fclose(f) == 0);
}

// The key table, linked in the tester's order.
struct Table {
    config_key keys[4];
    Table()
    {
        for (int i = 0; i < 4; i++)
            keys[i] = {KEYS[i], nullptr, i < 3 ? &keys[i + 1] : nullptr};
    }
    ~Table()
    {
        free_values();
    }
    // Values from a read are the table's to free.
    void free_values()
    {
        for (config_key &k : keys) {
            free(k.value);
            k.value = nullptr;
        }
    }
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A line's setting as the file format defines it, worked out afresh.
struct Setting {
    int key = -1; // index into KEYS, -1 when the line is not a setting
    size_t value_begin = 0, value_end = 0;
};

Setting classify(const std::string &line)
{
    Setting s;
    size_t i = 0;
    while (i < line.size() && is_space(line[i]))
        i++;
    if (i == line.size() || line[i] == '#')
        return s;
    size_t eq = line.find('=', i);
    if (eq == std::string::npos)
        return s;
    size_t key_end = eq;
    while (key_end > i && is_space(line[key_end - 1]))
        key_end--;
    std::string key = line.substr(i, key_end - i);
    for (int k = 0; k < 4; k++) {
        if (key == KEYS[k])
            s.key = k;
    }
    size_t begin = eq + 1;
    while (begin < line.size() && is_space(line[begin]) && line[begin] != '\r' &&
           line[begin] != '\n')
        begin++;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        end--;
    s.value_begin = begin;
    s.value_end = end;
    return s;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

// A new value that reads back as itself: no line break, no leading white space.
std::string make_value(FuzzInput &input)
{
    static const char alphabet[] = "abz09.,:=#- \tXY_";
    size_t length = input.byte() % 12;
    std::string out;
    for (size_t i = 0; i < length; i++)
        out += alphabet[input.byte() % (sizeof alphabet - 1)];
    if (!out.empty() && (out[0] == ' ' || out[0] == '\t'))
        out[0] = 'v';
    return out;
}

void check_read_gives(const std::vector<const std::string *> &expected)
{
    Table table;
    FUZZ_CHECK(process_agent_config(g_path.c_str(), table.keys, false) == nullptr);
    for (int k = 0; k < 4; k++) {
        if (!expected[k])
            FUZZ_CHECK(table.keys[k].value == nullptr);
        else
            FUZZ_CHECK(table.keys[k].value && *expected[k] == table.keys[k].value);
    }
    // A read clears away the companions of the last rewrite.
    FUZZ_CHECK(!exists(g_tmp) && !exists(g_bak));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The creation question reads standard input and prints to standard output.
    FUZZ_CHECK(freopen("/dev/null", "r", stdin));
    FUZZ_CHECK(freopen("/dev/null", "w", stdout));
    const char *base = getenv("TMPDIR");
    // Every rewrite syncs the file: memory-backed storage keeps that cheap.
    if (access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    if (!base || !*base)
        base = "/tmp";
    std::string pattern = std::string(base) + "/pravik-fuzz-config-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    FUZZ_CHECK(mkdtemp(buf.data()));
    g_dir = buf.data();
    g_path = g_dir + "/agent.conf";
    g_tmp = g_path + ".tmp";
    g_bak = g_path + ".bak";
    atexit(remove_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_dir.empty())
        LLVMFuzzerInitialize(nullptr, nullptr);
    FuzzInput input(data, size);
    uint8_t flags = input.byte();
    bool no_file = flags & 0x10;
    std::string values[4];
    for (std::string &v : values)
        v = make_value(input);
    std::string original = input.rest();
    remove_files();

    std::vector<std::string> lines;
    if (no_file) {
        Table table;
        // Standard input is at its end: the creation question fails without waiting.
        FUZZ_CHECK(same_text(process_agent_config(g_path.c_str(), table.keys, false),
                             "Error from input_line: fgets returned error"));
        FUZZ_CHECK(!exists(g_path));
    } else {
        write_file(g_path, original);
        lines = lines_of(original);
        Table table;
        FUZZ_CHECK(process_agent_config(g_path.c_str(), table.keys, false) == nullptr);
        std::string last[4];
        bool seen[4] = {false, false, false, false};
        for (const std::string &line : lines) {
            Setting s = classify(line);
            if (s.key < 0)
                continue;
            // The value is a C string: it ends, for its users, at a NUL.
            last[s.key] = line.substr(s.value_begin, s.value_end - s.value_begin).c_str();
            seen[s.key] = true;
        }
        for (int k = 0; k < 4; k++) {
            if (!seen[k])
                FUZZ_CHECK(table.keys[k].value == nullptr);
            else
                FUZZ_CHECK(table.keys[k].value && last[k] == table.keys[k].value);
        }
        FUZZ_CHECK(read_file(g_path) == original);
    }

    // What the rewrite must produce, or the key whose second line must make it fail.
    std::string expected;
    const char *no_value = nullptr;
    bool pending[4];
    for (int k = 0; k < 4; k++)
        pending[k] = flags & (1 << k);
    for (const std::string &line : lines) {
        Setting s = classify(line);
        if (s.key < 0) {
            expected += line;
            continue;
        }
        if (!pending[s.key]) {
            no_value = KEYS[s.key];
            break;
        }
        expected += line.substr(0, s.value_begin) + values[s.key] + line.substr(s.value_end);
        pending[s.key] = false;
    }
    bool at_line_start = expected.empty() || expected.back() == '\n';
    for (int k = 0; k < 4 && !no_value; k++) {
        if (!pending[k])
            continue;
        if (!at_line_start)
            expected += '\n';
        expected += std::string(KEYS[k]) + "=" + values[k] + "\n";
        at_line_start = true;
    }

    Table update;
    for (int k = 0; k < 4; k++) {
        if (flags & (1 << k))
            update.keys[k].value = &values[k][0];
    }
    const char *e = process_agent_config(g_path.c_str(), update.keys, true);
    // The rewrite consumes the values it writes without freeing them: they are ours.
    std::vector<const std::string *> written(4, nullptr);
    for (int k = 0; k < 4; k++) {
        if (flags & (1 << k))
            written[k] = &values[k];
        if (update.keys[k].value)
            FUZZ_CHECK(no_value);
        update.keys[k].value = nullptr;
    }
    if (no_value) {
        FUZZ_CHECK(same_text(e, (std::string("No value supplied for key ") + no_value).c_str()));
        FUZZ_CHECK(read_file(g_path) == original);
        FUZZ_CHECK(!exists(g_bak));
        return 0;
    }
    FUZZ_CHECK(e == nullptr);
    FUZZ_CHECK(read_file(g_path) == expected);
    FUZZ_CHECK(!exists(g_tmp));
    if (no_file)
        FUZZ_CHECK(!exists(g_bak));
    else
        FUZZ_CHECK(read_file(g_bak) == original);
    check_read_gives(written);
    return 0;
}
