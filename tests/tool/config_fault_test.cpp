// The configuration rewrite under faults: the process killed after each step, a full file
// system, directories that refuse the renames, a backup name taken by a directory. After every
// fault the configuration file holds the old or the new contents in full, with its permission
// bits, and the next run of the tool starts from it cleanly. File-system faults use a small tmpfs
// in a private mount namespace of the test process, so they need root.

#include "tool/agent_config.h"

#include "tests/support/temp_dir.h"
#include "tests/tool/run_tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kOld[] = "# agent settings\nserver_list=10.0.0.1\nname=a\nother=kept\n";
const char kNew[] = "# agent settings\nserver_list=127.0.0.1\nname=b\nother=kept\n";
const mode_t kMode = 0640;

// The tester's table with the values of kNew, freed at the end.
struct NewValues {
    config_key keys[4] = {
        {"domain", nullptr, &keys[1]},
        {"name", nullptr, &keys[2]},
        {"server_port", nullptr, &keys[3]},
        {"server_list", nullptr, nullptr},
    };
    char *name = strdup("b");
    char *list = strdup("127.0.0.1");
    NewValues()
    {
        keys[1].value = name;
        keys[3].value = list;
    }
    ~NewValues()
    {
        free(name);
        free(list);
    }
    NewValues(const NewValues &) = delete;
    NewValues &operator=(const NewValues &) = delete;
};

// The rewrite's result, "null" for success.
std::string rewrite(const std::string &path)
{
    NewValues values;
    const char *e = process_agent_config(path.c_str(), values.keys, true);
    return e ? e : "null";
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The configuration as a fault left it: one whole version, the old one's mode, and a next read
// (the tool's next run) that gets that version's values and clears the companions away.
void expect_whole(const TempDir &dir, const std::string &contents)
{
    ASSERT_TRUE(dir.exists("agent.conf")) << "the configuration file is gone";
    EXPECT_EQ(contents, dir.read("agent.conf"));
    EXPECT_EQ(kMode, mode_of(dir.path("agent.conf")));
    if (dir.exists("agent.conf.bak")) {
        EXPECT_EQ(kOld, dir.read("agent.conf.bak"));
    }
    config_key keys[4] = {
        {"domain", nullptr, &keys[1]},
        {"name", nullptr, &keys[2]},
        {"server_port", nullptr, &keys[3]},
        {"server_list", nullptr, nullptr},
    };
    EXPECT_EQ(nullptr, process_agent_config(dir.path("agent.conf").c_str(), keys, false));
    EXPECT_STREQ(contents == kOld ? "a" : "b", keys[1].value);
    for (config_key &k : keys)
        free(k.value);
}

// --- The process killed after each step -------------------------------------------------------

config_rewrite_step kill_at;

void kill_here(config_rewrite_step step)
{
    if (step == kill_at)
        raise(SIGKILL);
}

// Runs the rewrite of path in a child killed after the given step; its wait status.
int rewrite_killed_at(const std::string &path, config_rewrite_step step)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        kill_at = step;
        config_rewrite_hook = kill_here;
        rewrite(path);
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int64_t end = steady_ms() + 10000; done == 0 && steady_ms() < end;) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            usleep(1000);
    }
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

struct KillCase {
    const char *name;
    config_rewrite_step step;
    bool replaced; // the new file is in place by then
};

const KillCase kKillCases[] = {
    {"temporary_created", REWRITE_TEMPORARY_CREATED, false},
    {"temporary_written", REWRITE_TEMPORARY_WRITTEN, false},
    {"temporary_synced", REWRITE_TEMPORARY_SYNCED, false},
    // Between the backup and the replacement the old file is still at its name.
    {"backup_made", REWRITE_BACKUP_MADE, false},
    {"replaced", REWRITE_REPLACED, true},
};

TEST(ConfigFaultTest, KilledAfterEachStep)
{
    for (const KillCase &c : kKillCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("agent.conf", kOld);
        ASSERT_EQ(0, chmod(dir.path("agent.conf").c_str(), kMode));
        int status = rewrite_killed_at(dir.path("agent.conf"), c.step);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        if (c.step >= REWRITE_BACKUP_MADE) {
            EXPECT_EQ(kOld, dir.read("agent.conf.bak"));
        }
        expect_whole(dir, c.replaced ? kNew : kOld);
        EXPECT_FALSE(dir.exists("agent.conf.tmp"));
        EXPECT_FALSE(dir.exists("agent.conf.bak"));
    }
}

// A rewrite that creates the file: killed before its one rename there is still no file.
TEST(ConfigFaultTest, KilledWhileCreatingTheFile)
{
    const std::string created = "name=b\nserver_list=127.0.0.1\n";
    for (const KillCase &c : kKillCases) {
        if (c.step == REWRITE_BACKUP_MADE)
            continue; // no old file, no backup
        SCOPED_TRACE(c.name);
        TempDir dir;
        int status = rewrite_killed_at(dir.path("agent.conf"), c.step);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(c.replaced, dir.exists("agent.conf"));
        if (c.replaced) {
            EXPECT_EQ(created, dir.read("agent.conf"));
        }
        EXPECT_FALSE(dir.exists("agent.conf.bak"));
    }
}

// --- Faults of the file system ------------------------------------------------------------------

// Puts the test process into a private mount namespace of its own, once: mounts made afterwards
// are seen by it and its children only. Never mounts anything while propagation to the
// machine's namespace could still be on.
bool enter_private_mount_namespace(std::string *why)
{
    static int state = 0; // 0 not tried, 1 entered, -1 impossible
    static std::string reason;
    if (state == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            reason = std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = std::string("making mounts private: ") + strerror(errno);
        state = reason.empty() ? 1 : -1;
    }
    *why = reason;
    return state == 1;
}

// A small tmpfs over a fresh temporary directory, unmounted at the end.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::string &options)
    {
        if (!enter_private_mount_namespace(&why_))
            return;
        if (mount("pravik-test", dir_.root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  options.c_str()) != 0) {
            why_ = "mounting a tmpfs: " + std::string(strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem()
    {
        if (!mounted_)
            return;
        set_flags(dir_.root(), 0);
        umount2(dir_.root().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool ok() const
    {
        return mounted_;
    }
    const std::string &why() const
    {
        return why_;
    }
    const TempDir &dir() const
    {
        return dir_;
    }
    // Sets the inode flags (FS_APPEND_FL, FS_IMMUTABLE_FL, 0) of a file or directory; errno
    // text or "".
    static std::string set_flags(const std::string &path, int flags)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return strerror(errno);
        int current = 0;
        std::string e;
        if (ioctl(fd, FS_IOC_GETFLAGS, &current) != 0)
            e = strerror(errno);
        current = (current & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
        if (e.empty() && ioctl(fd, FS_IOC_SETFLAGS, &current) != 0)
            e = strerror(errno);
        close(fd);
        return e;
    }

  private:
    TempDir dir_;
    std::string why_;
    bool mounted_ = false;
};

#define SMALL_FILE_SYSTEM_OR_SKIP(fs)                                                              \
    do {                                                                                           \
        if (!(fs).ok())                                                                            \
            GTEST_SKIP() << "no small file system for this test (" << (fs).why()                   \
                         << "); it needs root to mount a tmpfs in a private mount namespace";      \
    } while (0)

// Fills the file system: a file written until no block is left.
void fill(const TempDir &dir)
{
    int fd = open(dir.path("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    char block[4096] = {};
    for (int i = 0; i < 100000 && write(fd, block, sizeof block) > 0; i++) {
    }
    EXPECT_EQ(ENOSPC, errno);
    close(fd);
}

void write_old(const TempDir &dir)
{
    dir.write("agent.conf", kOld);
    ASSERT_EQ(0, chmod(dir.path("agent.conf").c_str(), kMode));
}

TEST(ConfigFaultTest, FullFileSystem)
{
    SmallFileSystem fs("size=64k,mode=0700");
    SMALL_FILE_SYSTEM_OR_SKIP(fs);
    const TempDir &dir = fs.dir();
    write_old(dir);
    fill(dir);
    std::string tmp = dir.path("agent.conf.tmp");
    EXPECT_EQ("Error writing to " + tmp + ": No space left on device",
              rewrite(dir.path("agent.conf")));
    EXPECT_FALSE(dir.exists("agent.conf.bak"));
    expect_whole(dir, kOld);
    // With room again the rewrite goes through.
    ASSERT_EQ(0, unlink(dir.path("filler").c_str()));
    EXPECT_EQ("null", rewrite(dir.path("agent.conf")));
    EXPECT_EQ(kNew, dir.read("agent.conf"));
    EXPECT_EQ(kMode, mode_of(dir.path("agent.conf")));
}

// No inode left for the temporary file.
TEST(ConfigFaultTest, FileSystemWithoutInodes)
{
    SmallFileSystem fs("size=64k,nr_inodes=3,mode=0700");
    SMALL_FILE_SYSTEM_OR_SKIP(fs);
    const TempDir &dir = fs.dir();
    write_old(dir);
    int made = 0;
    for (int fd = 0; made < 10 && fd >= 0; made++) {
        fd = open(dir.path("file" + std::to_string(made)).c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0)
            close(fd);
    }
    ASSERT_LT(made, 10) << "the inodes did not run out";
    EXPECT_EQ("Error opening " + dir.path("agent.conf.tmp") + ": No space left on device",
              rewrite(dir.path("agent.conf")));
    EXPECT_FALSE(dir.exists("agent.conf.tmp"));
    expect_whole(dir, kOld);
}

#define FLAGS_OR_SKIP(path, flags)                                                                 \
    do {                                                                                           \
        std::string flags_error_ = SmallFileSystem::set_flags(path, flags);                        \
        if (!flags_error_.empty())                                                                 \
            GTEST_SKIP() << "inode flags cannot be set here (" << flags_error_ << ")";             \
    } while (0)

// An append-only directory binds root too: names can be added, none removed or renamed away.
// The backup link is made, the temporary file cannot take the configuration's name.
TEST(ConfigFaultTest, AppendOnlyDirectory)
{
    SmallFileSystem fs("size=64k,mode=0700");
    SMALL_FILE_SYSTEM_OR_SKIP(fs);
    const TempDir &dir = fs.dir();
    write_old(dir);
    FLAGS_OR_SKIP(dir.root(), FS_APPEND_FL);
    std::string path = dir.path("agent.conf");
    EXPECT_EQ("Could not rename " + path + ".tmp to " + path + ": Operation not permitted",
              rewrite(path));
    EXPECT_EQ(kNew, dir.read("agent.conf.tmp"));
    EXPECT_EQ(kOld, dir.read("agent.conf"));
    EXPECT_EQ(kMode, mode_of(path));
    ASSERT_EQ("", SmallFileSystem::set_flags(dir.root(), 0));
    expect_whole(dir, kOld);
}

// The directory turns immutable at a chosen step of the rewrite.
config_rewrite_step freeze_at;
std::string freeze_root;
std::string freeze_error;

void freeze_here(config_rewrite_step step)
{
    if (step == freeze_at)
        freeze_error = SmallFileSystem::set_flags(freeze_root, FS_IMMUTABLE_FL);
}

struct FreezeCase {
    const char *name;
    config_rewrite_step step;
    const char *from; // the rename refused
    const char *to;
};

const FreezeCase kFreezeCases[] = {
    {"before_the_backup", REWRITE_TEMPORARY_SYNCED, "", ".bak"},
    {"before_the_replacement", REWRITE_BACKUP_MADE, ".tmp", ""},
};

TEST(ConfigFaultTest, DirectoryRefusesTheRenames)
{
    for (const FreezeCase &c : kFreezeCases) {
        SCOPED_TRACE(c.name);
        SmallFileSystem fs("size=64k,mode=0700");
        SMALL_FILE_SYSTEM_OR_SKIP(fs);
        const TempDir &dir = fs.dir();
        write_old(dir);
        FLAGS_OR_SKIP(dir.root(), 0);
        std::string path = dir.path("agent.conf");
        freeze_at = c.step;
        freeze_root = dir.root();
        freeze_error = "not reached";
        config_rewrite_hook = freeze_here;
        std::string e = rewrite(path);
        config_rewrite_hook = nullptr;
        ASSERT_EQ("", freeze_error);
        EXPECT_EQ("Could not rename " + path + c.from + " to " + path + c.to +
                      ": Operation not permitted",
                  e);
        EXPECT_EQ(kNew, dir.read("agent.conf.tmp"));
        EXPECT_EQ(kOld, dir.read("agent.conf"));
        EXPECT_EQ(kMode, mode_of(path));
        ASSERT_EQ("", SmallFileSystem::set_flags(dir.root(), 0));
        expect_whole(dir, kOld);
    }
}

// --- The backup name taken -----------------------------------------------------------------------

TEST(ConfigFaultTest, BackupNameIsADirectory)
{
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "with a file");
        TempDir dir;
        write_old(dir);
        ASSERT_EQ(0, mkdir(dir.path("agent.conf.bak").c_str(), 0700));
        if (!empty)
            dir.write("agent.conf.bak/x", "x");
        std::string path = dir.path("agent.conf");
        EXPECT_EQ("Could not rename " + path + " to " + path + ".bak: Is a directory",
                  rewrite(path));
        EXPECT_EQ(kNew, dir.read("agent.conf.tmp"));
        EXPECT_EQ(kOld, dir.read("agent.conf"));
        EXPECT_EQ(kMode, mode_of(path));
    }
}

// A backup name taken again after the stale companions were removed is freed once more.
TEST(ConfigFaultTest, BackupNameTakenDuringTheRewrite)
{
    TempDir dir;
    write_old(dir);
    static const TempDir *target;
    target = &dir;
    config_rewrite_hook = [](config_rewrite_step step) {
        if (step == REWRITE_TEMPORARY_SYNCED)
            target->write("agent.conf.bak", "someone else's\n");
    };
    std::string e = rewrite(dir.path("agent.conf"));
    config_rewrite_hook = nullptr;
    EXPECT_EQ("null", e);
    EXPECT_EQ(kNew, dir.read("agent.conf"));
    EXPECT_EQ(kOld, dir.read("agent.conf.bak"));
}

// --- The same through pravik ---------------------------------------------------------------------

TEST(ConfigFaultTest, PravikConfigureOnAFullFileSystem)
{
    SmallFileSystem fs("size=64k,mode=0700");
    SMALL_FILE_SYSTEM_OR_SKIP(fs);
    const TempDir &dir = fs.dir();
    TempDir record;
    Standin server(record.path("record"), {"--answer", "offer", "--connections", "1"});
    ASSERT_NE(0, server.port());
    std::string port = std::to_string(server.port());
    std::string old = "server_list=127.0.0.1\nserver_port=" + port + "\nname=a\n";
    dir.write("agent.conf", old);
    ASSERT_EQ(0, chmod(dir.path("agent.conf").c_str(), kMode));
    fill(dir);
    std::string conf = dir.path("agent.conf");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "n\ny\n");
    std::string ending = "Updating \"" + conf + "\" ...\nError: Error writing to " + conf +
                         ".tmp: No space left on device\n";
    ASSERT_GE(run.out.size(), ending.size()) << run.out;
    EXPECT_EQ(ending, run.out.substr(run.out.size() - ending.size()));
    EXPECT_EQ("", run.err);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(old, dir.read("agent.conf"));
    EXPECT_EQ(kMode, mode_of(conf));
}

} // namespace
