/*
 * Checks process_agent_config and parse_config_line, the former on files in a fresh temporary
 * directory. Table supplies the linked key table in both directions: a read fills its values, a
 * rewrite takes them from set() and leaves them null, and dump() turns the state into text that
 * expected() can match. Table-driven tests cover the ordinary cases; single tests check what
 * remains on disk when a rewrite fails or meets an awkward path. The question about a missing file
 * is tested in a child with prepared input.
 */
#include "tool/agent_config.h"

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private copy of the tester's table, freed at the end.
struct Table {
    // The entries are chained by pointers into this same array, the last one ending with null; a
    // copied Table would point into the original, hence the deleted copy. The chain's order is the
    // order in which missing keys are appended.
    config_key keys[4] = {
        {"domain", nullptr, &keys[1]},
        {"name", nullptr, &keys[2]},
        {"server_port", nullptr, &keys[3]},
        {"server_list", nullptr, nullptr},
    };
    // Second pointers to the copies made by set(), needed because a rewrite nulls value and would
    // otherwise lose them.
    char *given[4] = {};
    Table() = default;
    Table(const Table &) = delete;
    ~Table()
    {
        clear();
    }
    void clear()
    {
        for (int i = 0; i < 4; i++) {
            // A value that differs from given came from a read and is freed by itself; an equal
            // one is freed once, through given. After a rewrite value is null, which free accepts.
            if (keys[i].value != given[i])
                free(keys[i].value);
            free(given[i]);
            keys[i].value = given[i] = nullptr;
        }
    }
    // Values for a rewrite; the rewrite only sets them to null, so the copies stay ours.
    void set(const char *const values[4])
    {
        clear();
        for (int i = 0; i < 4; i++) {
            if (values[i])
                keys[i].value = given[i] = strdup(values[i]);
        }
    }
    // What a read left, "-" for null.
    std::string dump() const
    {
        // Brackets tell an empty value from none: an empty name shows as "name=[];", a null one as
        // "name=-;".
        std::string all;
        for (const config_key &k : keys)
            all += std::string(k.key) + "=" + (k.value ? "[" + std::string(k.value) + "]" : "-") +
                   ";";
        return all;
    }
};

// Text of a table dump with the four values, "-" meaning null.
std::string expected(const char *domain, const char *name, const char *port, const char *list)
{
    auto one = [](const char *key, const char *v) {
        return std::string(key) + "=" + (v ? "[" + std::string(v) + "]" : "-") + ";";
    };
    return one("domain", domain) + one("name", name) + one("server_port", port) +
           one("server_list", list);
}

struct ReadCase {
    const char *name;
    std::string file;
    std::string values; // expected dump
};

// Defined ahead of kReadCases because that array's initialiser uses it, and such objects in one
// file are initialised in order of definition.
const std::string kLongValue(2000, 'v');

// Keys match whole and by case, so Name and "server list" set nothing. White space before a value
// is dropped but kept after it up to the line end: "  val \r\n" gives "val ".
const ReadCase kReadCases[] = {
    {"all_four", "domain=d\nname=n\nserver_port=1\nserver_list=a,b\n",
     expected("d", "n", "1", "a,b")},
    {"not_settings",
     "# name=x\n  #name=y\nName=z\nserver list=w\n=v\n   \n\nname\nfoo=bar\n  \t= q\n",
     expected(nullptr, nullptr, nullptr, nullptr)},
    {"white_space_and_crlf", "  name \t=  val \r\n", expected(nullptr, "val ", nullptr, nullptr)},
    {"tab_before_cr", "name=\t\r\n", expected(nullptr, "", nullptr, nullptr)},
    {"empty_value", "name=\nserver_list=", expected(nullptr, "", nullptr, "")},
    {"duplicate_keeps_last", "name=a\nname=b\n", expected(nullptr, "b", nullptr, nullptr)},
    {"no_final_line_end", "server_port=0x1F90", expected(nullptr, nullptr, "0x1F90", nullptr)},
    {"equals_in_value", "server_list=a=b, c\n", expected(nullptr, nullptr, nullptr, "a=b, c")},
    {"several_line_ends", "name=x\r\r\n", expected(nullptr, "x", nullptr, nullptr)},
    {"long_line_read_whole", "# " + std::string(600, '#') + "\nname=" + kLongValue + "\n",
     expected(nullptr, kLongValue.c_str(), nullptr, nullptr)},
};

TEST(AgentConfigTest, ReadsTable)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("agent.conf", c.file);
        Table table;
        EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, false));
        EXPECT_EQ(c.values, table.dump());
        EXPECT_EQ(c.file, dir.read("agent.conf"));
    }
}

struct RewriteCase {
    const char *name;
    const char *before; // null: no file
    const char *values[4];
    const char *after;
};

// Only the value is replaced, which includes its trailing blank: "old \r\n" becomes "new\r\n". A
// null value with no line for the key adds nothing. A line end is added to "foo=bar" because
// domain must follow it; "name=a" becomes "name=b" and stays without one.
const RewriteCase kRewriteCases[] = {
    {"replaces_value_only",
     "  name \t=  old \r\n# name=c\nfoo=bar\nName=q\n",
     {nullptr, "new", nullptr, nullptr},
     "  name \t=  new\r\n# name=c\nfoo=bar\nName=q\n"},
    {"appends_in_table_order",
     "server_list=old\n",
     {".", "n", nullptr, "s"},
     "server_list=s\ndomain=.\nname=n\n"},
    {"keeps_port_line_and_empty_value",
     "server_port=\nname=a\n",
     {"d", "b", "", "x,y"},
     "server_port=\nname=b\ndomain=d\nserver_list=x,y\n"},
    {"missing_file_created", nullptr, {".", "n", nullptr, "s"}, "domain=.\nname=n\nserver_list=s\n"},
    {"nothing_to_append", "# only\n", {nullptr, nullptr, nullptr, nullptr}, "# only\n"},
    {"last_line_without_line_end",
     "foo=bar",
     {".", nullptr, nullptr, nullptr},
     "foo=bar\ndomain=.\n"},
    {"setting_without_line_end", "name=a", {nullptr, "b", nullptr, nullptr}, "name=b"},
};

TEST(AgentConfigTest, RewritesTable)
{
    for (const RewriteCase &c : kRewriteCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.before)
            dir.write("agent.conf", c.before);
        Table table;
        table.set(c.values);
        EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, true));
        EXPECT_EQ(c.after, dir.read("agent.conf"));
        // Every value must have been used up: one still set would mean that its key was not
        // written.
        EXPECT_EQ(expected(nullptr, nullptr, nullptr, nullptr), table.dump());
        EXPECT_FALSE(dir.exists("agent.conf.tmp"));
        EXPECT_EQ(c.before != nullptr, dir.exists("agent.conf.bak"));
        if (c.before) {
            EXPECT_EQ(c.before, dir.read("agent.conf.bak"));
        }
    }
}

// Lines used to be handled in 511-character pieces: a long value's rewrite wrote the new value
// followed by the old value's tail.
TEST(AgentConfigTest, RewritesLongLinesWhole)
{
    TempDir dir;
    std::string comment = "#" + std::string(1500, 'c') + "\n";
    // Both the comment and the old value are longer than 511 characters, and server_list follows
    // to show that the next line is still found.
    dir.write("agent.conf", comment + "name=" + std::string(700, 'o') + "\nserver_list=s\n");
    Table table;
    const char *values[4] = {nullptr, "short", nullptr, "t"};
    table.set(values);
    EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, true));
    EXPECT_EQ(comment + "name=short\nserver_list=t\n", dir.read("agent.conf"));
}

// The first name line uses up the value, so the second finds null and the rewrite stops. By then
// .tmp holds "name=c", but the renames have not happened: the original stays and there is no
// backup.
TEST(AgentConfigTest, DuplicateKeyFailsRewriteAndLeavesFileAlone)
{
    TempDir dir;
    dir.write("agent.conf", "name=a\nname=b\n");
    Table table;
    const char *values[4] = {nullptr, "c", nullptr, nullptr};
    table.set(values);
    EXPECT_STREQ("No value supplied for key name",
                 process_agent_config(dir.path("agent.conf").c_str(), table.keys, true));
    EXPECT_EQ("name=a\nname=b\n", dir.read("agent.conf"));
    EXPECT_EQ("name=c\n", dir.read("agent.conf.tmp"));
    EXPECT_FALSE(dir.exists("agent.conf.bak"));
}

TEST(AgentConfigTest, ReadRemovesStaleTemporaryAndBackup)
{
    TempDir dir;
    dir.write("agent.conf", "name=a\n");
    Table table;
    const char *values[4] = {nullptr, "b", nullptr, nullptr};
    table.set(values);
    // This rewrite serves to produce a real backup, and ASSERT stops the test here if it fails. It
    // also leaves the table null, so the "b" seen below comes from the file.
    ASSERT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, true));
    dir.write("agent.conf.tmp", "stale");
    ASSERT_TRUE(dir.exists("agent.conf.bak"));
    EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, false));
    EXPECT_EQ(expected(nullptr, "b", nullptr, nullptr), table.dump());
    EXPECT_FALSE(dir.exists("agent.conf.tmp"));
    EXPECT_FALSE(dir.exists("agent.conf.bak"));
}

// The new file keeps the old one's permission bits, whatever the umask would give a new file.
TEST(AgentConfigTest, RewriteKeepsPermissionBits)
{
    for (mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string path = dir.path("agent.conf");
        dir.write("agent.conf", "name=a\n");
        ASSERT_EQ(0, chmod(path.c_str(), mode));
        // With umask 0 nothing is masked from a new file's mode, so the narrower bits expected
        // below cannot come from the umask.
        mode_t saved_umask = umask(0);
        Table table;
        const char *values[4] = {nullptr, "b", nullptr, nullptr};
        table.set(values);
        const char *e = process_agent_config(path.c_str(), table.keys, true);
        // The umask belongs to the whole process, so it is restored before an ASSERT can leave the
        // test.
        umask(saved_umask);
        ASSERT_EQ(nullptr, e);
        struct stat after;
        ASSERT_EQ(0, stat(path.c_str(), &after));
        EXPECT_EQ(mode, after.st_mode & 07777);
        EXPECT_EQ(geteuid(), after.st_uid);
    }
}

// A link planted at the temporary name is removed, never written through.
TEST(AgentConfigTest, RewriteDoesNotFollowLinkAtTemporaryName)
{
    TempDir dir;
    dir.write("agent.conf", "name=a\n");
    dir.write("victim", "precious\n");
    ASSERT_EQ(0, symlink(dir.path("victim").c_str(), dir.path("agent.conf.tmp").c_str()));
    Table table;
    const char *values[4] = {nullptr, "b", nullptr, nullptr};
    table.set(values);
    EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), table.keys, true));
    EXPECT_EQ("precious\n", dir.read("victim"));
    EXPECT_EQ("name=b\n", dir.read("agent.conf"));
    struct stat after;
    // lstat does not follow links, so it would show if the planted link itself had been renamed to
    // agent.conf.
    ASSERT_EQ(0, lstat(dir.path("agent.conf").c_str(), &after));
    EXPECT_TRUE(S_ISREG(after.st_mode));
}

// A path whose companion names do not fit in 255 characters: the rewrite is refused before
// anything is touched, and a read neither removes a file under a cut name nor fails.
TEST(AgentConfigTest, PathTooLongForCompanionNames)
{
    TempDir dir;
    // The extra 1 is for the slash. With .tmp added the path would be 256 long, one over the limit
    // of 255.
    std::string file(252 - dir.root().size() - 1, 'a'); // the path is 252 characters long
    std::string path = dir.path(file);
    ASSERT_EQ(252u, path.size());
    dir.write(file, "name=a\n");
    std::string cut_tmp = file + ".tm"; // "<path>.tmp" cut to 255 characters
    dir.write(cut_tmp, "unrelated\n");
    Table table;
    const char *values[4] = {nullptr, "b", nullptr, nullptr};
    table.set(values);
    EXPECT_STREQ("Configuration file path too long: its .tmp and .bak names must fit in 255 "
                 "characters",
                 process_agent_config(path.c_str(), table.keys, true));
    EXPECT_EQ("name=a\n", dir.read(file));
    EXPECT_EQ("unrelated\n", dir.read(cut_tmp));
    // Drops the unused "b", so that the dump shows only what the read stored.
    table.clear();
    EXPECT_EQ(nullptr, process_agent_config(path.c_str(), table.keys, false));
    EXPECT_EQ(expected(nullptr, "a", nullptr, nullptr), table.dump());
    EXPECT_EQ("unrelated\n", dir.read(cut_tmp));

    // The longest path that still works: 251 plus the four characters of .tmp or .bak is exactly
    // 255.
    std::string fits(251 - dir.root().size() - 1, 'f');
    dir.write(fits, "name=a\n");
    table.set(values);
    EXPECT_EQ(nullptr, process_agent_config(dir.path(fits).c_str(), table.keys, true));
    EXPECT_EQ("name=b\n", dir.read(fits));
}

TEST(AgentConfigTest, BackupThatCannotBeReplacedStopsTheRewrite)
{
    TempDir dir;
    dir.write("agent.conf", "name=a\n");
    ASSERT_EQ(0, mkdir(dir.path("agent.conf.bak").c_str(), 0700));
    // A file inside keeps the directory from being removed as an empty one. Renaming a file onto a
    // directory fails with EISDIR, and the old configuration must then stay in place although .tmp
    // is already complete.
    dir.write("agent.conf.bak/keep", "x");
    Table table;
    const char *values[4] = {nullptr, "b", nullptr, nullptr};
    table.set(values);
    std::string path = dir.path("agent.conf");
    std::string text = "Could not rename " + path + " to " + path + ".bak: " + strerror(EISDIR);
    EXPECT_EQ(text, process_agent_config(path.c_str(), table.keys, true));
    EXPECT_EQ("name=a\n", dir.read("agent.conf"));
    EXPECT_EQ("name=b\n", dir.read("agent.conf.tmp"));
}

// Only a missing file may be started afresh. ENOTDIR is a different failure from ENOENT, and a
// directory opens for reading but fails on the first read with EISDIR; both must stop the rewrite.
TEST(AgentConfigTest, UnreadableFileIsNeverReplaced)
{
    TempDir dir;
    dir.write("file", "x");
    Table table;
    const char *values[4] = {nullptr, "b", nullptr, nullptr};
    table.set(values);
    // Not there because a path component is no directory: a rewrite must not start afresh.
    std::string inside = dir.path("file/agent.conf");
    EXPECT_EQ("Could not open configuration file " + inside + ": " + strerror(ENOTDIR),
              process_agent_config(inside.c_str(), table.keys, true));
    // Opens but cannot be read: the rest of the file must not be dropped.
    ASSERT_EQ(0, mkdir(dir.path("conf.d").c_str(), 0700));
    std::string directory = dir.path("conf.d");
    EXPECT_EQ("Error reading " + directory + ": " + strerror(EISDIR),
              process_agent_config(directory.c_str(), table.keys, true));
    EXPECT_FALSE(dir.exists("conf.d.bak"));
    table.clear();
    EXPECT_EQ("Error reading " + directory + ": " + strerror(EISDIR),
              process_agent_config(directory.c_str(), table.keys, false));
}

struct CreateCase {
    const char *name;
    const char *input;
    const char *result; // %s stands for the path
};

// An answer beginning with lower-case y is accepted; n, Y and an empty line give the open error,
// and end of input has an error of its own.
const CreateCase kCreateCases[] = {
    {"yes", "y\n", "null"},
    {"yes_word", "yes please\n", "null"},
    {"no", "n\n", "Could not open configuration file %s: No such file or directory"},
    {"upper_case_yes", "Y\n", "Could not open configuration file %s: No such file or directory"},
    {"empty", "\n", "Could not open configuration file %s: No such file or directory"},
    {"end_of_input", "", "Error from input_line: fgets returned error"},
};

TEST(AgentConfigTest, MissingFileAsksWhetherToCreate)
{
    for (const CreateCase &c : kCreateCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.path("agent.conf");
        ChildOutput child = run_in_child(c.input, [&path] {
            Table table;
            const char *e = process_agent_config(path.c_str(), table.keys, false);
            printf("|%s|%s", e ? e : "null", table.dump().c_str());
        });
        std::string result = c.result;
        size_t at = result.find("%s");
        if (at != std::string::npos)
            result.replace(at, 2, path);
        EXPECT_EQ("The configuration file " + path + " does not seem to exist, create one? (y/n) |" +
                      result + "|" + expected(nullptr, nullptr, nullptr, nullptr),
                  child.out);
        // Even after y the read creates no file; that is left to a rewrite, as in
        // missing_file_created.
        EXPECT_FALSE(dir.exists("agent.conf"));
    }
}

struct ParseCase {
    const char *name;
    const char *line;
    bool setting;
    const char *key;
    const char *value;
    const char *rest;
};

// An empty key still makes a setting, unlike a line without "=". A # starts a comment only as the
// first non-blank character, and vertical tab and form feed count as white space.
const ParseCase kParseCases[] = {
    {"plain", "k=v\n", true, "k", "v", "\n"},
    {"spaces", " \tk \t= \t v w \r\n", true, "k", "v w ", "\r\n"},
    {"empty_key", "=v", true, "", "v", ""},
    {"vertical_tab_skipped", "k=\v\fv", true, "k", "v", ""},
    {"comment", "  # k=v\n", false, nullptr, nullptr, nullptr},
    {"blank", " \t\r\n", false, nullptr, nullptr, nullptr},
    {"no_equals", "key value\n", false, nullptr, nullptr, nullptr},
    {"hash_inside_value", "k=a#b\n", true, "k", "a#b", "\n"},
};

TEST(AgentConfigTest, ParsesLines)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        config_line parts;
        ASSERT_EQ(c.setting, parse_config_line(line.data(), line.size(), &parts));
        if (!c.setting)
            continue;
        // End offsets are exclusive: "k=v\n" gives key 0 to 1 and value 2 to 3, and the rest from
        // 3 is "\n".
        EXPECT_EQ(c.key, line.substr(parts.key_begin, parts.key_end - parts.key_begin));
        EXPECT_EQ(c.value, line.substr(parts.value_begin, parts.value_end - parts.value_begin));
        EXPECT_EQ(c.rest, line.substr(parts.value_end));
    }
}

} // namespace
