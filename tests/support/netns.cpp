// tests/support/netns.cpp: entering and checking private network namespaces.
// Namespaces are per thread: unshare and setns move only the calling thread, and whatever it
// starts afterwards (threads, the ip tool, the programs under test) inherits its namespace.

#include "tests/support/netns.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Moves threads into private network namespaces and keeps the ip tool from running outside one. A
// namespace is known by its device and inode numbers, and in_private_netns() compares the thread's
// with those of the process start and of process 1. enter_fresh_netns() moves the calling thread
// for good and has to come first, since Netns makes a second namespace only from a private one.
// Netns returns to the old namespace and holds the new one by a descriptor, which NetnsScope
// enters for the length of a scope. Text results are empty on success.
extern char **environ;

namespace {

struct ns_id {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const ns_id &other) const
    {
        // An invalid id equals nothing, not even itself, so "not equal" alone does not prove two
        // namespaces differ; callers must look at valid as well.
        return valid && other.valid && dev == other.dev && ino == other.ino;
    }
};

ns_id namespace_of(const char *path)
{
    ns_id id;
    struct stat st;
    if (stat(path, &st) == 0) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.valid = true;
    }
    return id;
}

// The thread-self path is needed because /proc/self shows the main thread's namespace, which may
// not be the caller's.
const char THREAD_NETNS[] = "/proc/thread-self/ns/net";

// The namespace the process started in, taken before any test runs.
const ns_id start_namespace = namespace_of("/proc/self/ns/net");

std::string system_error(const char *what)
{
    return std::string(what) + ": " + strerror(errno);
}

// Brings lo up in the calling thread's namespace.
std::string bring_lo_up()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return system_error("socket");
    ifreq request;
    memset(&request, 0, sizeof request);
    strcpy(request.ifr_name, "lo");
    std::string error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = system_error("SIOCGIFFLAGS lo");
    } else {
        // The flags were read first so that adding IFF_UP leaves the others as they were.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = system_error("SIOCSIFFLAGS lo");
    }
    close(fd);
    return error;
}

// "" when the namespace holds only lo, down and without an IPv4 address.
std::string check_fresh()
{
    std::string names;
    int count = 0;
    struct if_nameindex *list = if_nameindex();
    if (!list)
        return system_error("if_nameindex");
    for (struct if_nameindex *i = list; i->if_index != 0; i++) {
        names += std::string(count++ ? ", " : "") + i->if_name;
    }
    if_freenameindex(list);
    // Names are joined with ", ", so a second interface gives "lo, eth0"; that, or an empty list,
    // fails here.
    if (names != "lo")
        return "new network namespace is not fresh: interfaces " + names;

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return system_error("socket");
    ifreq request;
    memset(&request, 0, sizeof request);
    strcpy(request.ifr_name, "lo");
    std::string error;
    // The last test is the other way round: SIOCGIFADDR succeeding means an address is set, while
    // its failure is the wanted case and leaves error empty.
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        error = system_error("SIOCGIFFLAGS lo");
    else if (request.ifr_flags & IFF_UP)
        error = "new network namespace is not fresh: lo is already up";
    else if (ioctl(fd, SIOCGIFADDR, &request) == 0)
        error = "new network namespace is not fresh: lo has an IPv4 address";
    close(fd);
    return error;
}

const std::string &ip_tool_path()
{
    // Searched once, on the first call; later changes to PATH have no effect. The system
    // directories are added since an ordinary user's PATH often lacks the sbin ones.
    static const std::string path = [] {
        std::string dirs = getenv("PATH") ? getenv("PATH") : "";
        dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
        std::stringstream split(dirs);
        std::string dir;
        while (std::getline(split, dir, ':')) {
            if (dir.empty())
                continue;
            std::string candidate = dir + "/ip";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return std::string();
    }();
    return path;
}

} // namespace

bool in_private_netns()
{
    ns_id current = namespace_of(THREAD_NETNS);
    // When either id cannot be read the answer is no, so that doubt keeps callers from acting.
    if (!current.valid || !start_namespace.valid)
        return false;
    if (current == start_namespace)
        return false;
    // Process 1's namespace is the machine's own where it can be read; never act there either.
    ns_id init = namespace_of("/proc/1/ns/net");
    // An unreadable id for process 1 is invalid and thus unequal, leaving the decision to the
    // comparison with the start namespace.
    return !(current == init);
}

// NETNS_UNAVAILABLE means the thread has not moved; NETNS_BROKEN means unshare succeeded but the
// result cannot be used. The reason is written only on failure.
netns_result enter_fresh_netns(std::string *why)
{
    if (!start_namespace.valid) {
        *why = "cannot read /proc/self/ns/net";
        return NETNS_UNAVAILABLE;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        *why = system_error("unshare(CLONE_NEWNET)");
        return NETNS_UNAVAILABLE;
    }
    if (!in_private_netns()) {
        *why = "unshare(CLONE_NEWNET) left the thread in its old network namespace";
        return NETNS_BROKEN;
    }
    std::string error = check_fresh();
    if (error.empty())
        error = bring_lo_up();
    if (!error.empty()) {
        *why = error;
        return NETNS_BROKEN;
    }
    return NETNS_READY;
}

bool have_ip_tool()
{
    return !ip_tool_path().empty();
}

std::string run_ip(const std::vector<std::string> &args)
{
    std::string output;
    return run_ip_output(args, &output);
}

// Runs ip in the calling thread's namespace and waits for it. The output holds standard output and
// standard error mixed, and on failure the returned text carries it behind the command line.
std::string run_ip_output(const std::vector<std::string> &args, std::string *output)
{
    output->clear();
    std::string command = "ip";
    for (const std::string &arg : args)
        command += " " + arg;
    if (!in_private_netns())
        return command + ": refused outside a private network namespace";
    if (!have_ip_tool())
        return command + ": the ip tool is not installed";

    // The pointers borrow from args and the static path, which both outlive the spawn.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(ip_tool_path().c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int err_pipe[2];
    // Close-on-exec keeps the pipe's own ends out of the child; the copies made on 1 and 2 do not
    // carry the flag and survive.
    if (pipe2(err_pipe, O_CLOEXEC) != 0)
        return command + ": " + system_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 1);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the read loop would never see the end, as the parent itself would still
    // hold a write end.
    close(err_pipe[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        close(err_pipe[0]);
        return command + ": cannot start: " + strerror(spawned);
    }
    char chunk[256];
    ssize_t got;
    // The pipe is emptied before waitpid, or a child with more output than the pipe holds would
    // block and never exit.
    while ((got = read(err_pipe[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            output->append(chunk, static_cast<size_t>(got));
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    return command + ": " + (output->empty() ? "failed" : *output);
}

std::string wait_link_ready(const std::string &name)
{
    // Packets sent before the kernel's link watcher has run are dropped by the placeholder
    // queue, and "ip link set up" returns before that; poll for at most five seconds.
    std::string output;
    for (int attempt = 0; attempt < 500; attempt++) {
        std::string error = run_ip_output({"-o", "link", "show", "dev", name}, &output);
        if (!error.empty())
            return error;
        if (output.find("state UP") != std::string::npos &&
            output.find("qdisc noop") == std::string::npos)
            return "";
        usleep(10000);
    }
    return "link " + name + " not ready after 5 s: " + output;
}

Netns::Netns()
{
    if (!in_private_netns()) {
        error_ = "a second namespace is made only from a private one";
        return;
    }
    // Opened before unshare because afterwards the same path names the new namespace.
    int saved = open(THREAD_NETNS, O_RDONLY | O_CLOEXEC);
    if (saved < 0) {
        error_ = system_error("open /proc/thread-self/ns/net");
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        error_ = system_error("unshare(CLONE_NEWNET)");
        close(saved);
        return;
    }
    std::string fresh = check_fresh();
    if (fresh.empty())
        fresh = bring_lo_up();
    if (fresh.empty()) {
        // This descriptor keeps the namespace alive once the thread has left it, and must be
        // opened while the thread is still inside.
        fd_ = open(THREAD_NETNS, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            fresh = system_error("open /proc/thread-self/ns/net");
    }
    error_ = fresh;
    // Runs after a failed check too, so the caller is back in its old namespace whether or not the
    // new one is usable.
    if (setns(saved, CLONE_NEWNET) != 0) {
        // Staying in the new namespace is safe but would confuse the test: stop here.
        perror("setns back to the test's namespace");
        abort();
    }
    close(saved);
    if (!error_.empty() && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

Netns::~Netns()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string Netns::path() const
{
    // Spelled with the process id, not "self", so that another process can open it too; it holds
    // only while this object lives.
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
}

NetnsScope::NetnsScope(const Netns &target)
{
    if (!target.ok())
        return;
    saved_ = open(THREAD_NETNS, O_RDONLY | O_CLOEXEC);
    if (saved_ < 0)
        return;
    ok_ = setns(target.fd(), CLONE_NEWNET) == 0;
}

NetnsScope::~NetnsScope()
{
    if (saved_ < 0)
        return;
    // Goes back only if the constructor got in. setns moves the calling thread, so the scope must
    // end on the thread that began it.
    if (ok_ && setns(saved_, CLONE_NEWNET) != 0) {
        perror("setns back to the test's namespace");
        abort();
    }
    close(saved_);
}
