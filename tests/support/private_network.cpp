// tests/support/private_network.cpp: the namespace set-up for run_in_private_network.
// A user namespace first, so that the same code works for root and for ordinary users.

#include "tests/support/private_network.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The text must go out in a single write, since a user namespace's map files take their content in
// one call and refuse a second. A short write or a failed close counts as failure.
bool write_file(const std::string &path, const std::string &text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

std::string system_text(const char *what)
{
    return std::string(what) + ": " + strerror(errno);
}

// Enters the namespaces; returns an empty string, or why the private network is unavailable.
std::string enter(const PrivateNetworkOptions &options, const std::string &dir)
{
    // Both ids are read before unshare: in a new user namespace without a map they would come back
    // as the overflow id, and the maps below would name the wrong user.
    uid_t uid = getuid();
    gid_t gid = getgid();
    int mount_flag = options.private_resolver ? CLONE_NEWNS : 0;
    bool user_ns = true;
    // When the flags are combined the kernel makes the user namespace first, which gives an
    // ordinary user the rights for the others. Root can go without it, so only root gets the
    // second try.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | mount_flag) != 0) {
        user_ns = false;
        if (uid != 0 || unshare(CLONE_NEWNET | mount_flag) != 0)
            return system_text("unshare of network namespace");
    }
    if (user_ns) {
        char map[64];
        // An unprivileged process may write gid_map only after setgroups is denied, so this comes
        // first.
        write_file("/proc/self/setgroups", "deny");
        // One id is mapped: for uid 1000 the line is "0 1000 1", so the child is 0 inside and 1000
        // outside.
        snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(uid));
        if (!write_file("/proc/self/uid_map", map))
            return system_text("uid_map");
        snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(gid));
        if (!write_file("/proc/self/gid_map", map))
            return system_text("gid_map");
    }
    if (options.private_resolver) {
        // With shared propagation the bind mounts below could show up in the mount namespace
        // outside; making the whole tree private keeps them in the child.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return system_text("private mount namespace");
        const char *names[][2] = {{"resolv.conf", "/etc/resolv.conf"}, {"hosts", "/etc/hosts"},
            {"nsswitch.conf", "/etc/nsswitch.conf"}};
        for (auto &name : names) {
            std::string source = dir + "/" + name[0];
            if (mount(source.c_str(), name[1], nullptr, MS_BIND, nullptr) != 0)
                return system_text(name[1]);
        }
        // A cache daemon outside the namespace would resolve for us; hide its socket.
        if (access("/var/run/nscd", F_OK) == 0 &&
            mount(dir.c_str(), "/var/run/nscd", nullptr, MS_BIND, nullptr) != 0)
            return system_text("/var/run/nscd");
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return system_text("socket");
    ifreq request{};
    strncpy(request.ifr_name, "lo", sizeof request.ifr_name - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    // The text is built before close, which may change errno.
    std::string why = up ? "" : system_text("bringing lo up");
    close(fd);
    return why;
}

void write_all(int fd, const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

} // namespace

// The child sends one report through a pipe, marked by its first byte: S means set-up failed, R
// means body ran. A bare "R" is a pass, "Rbad" becomes failures "bad", and "Sx" leaves ran false
// and puts x into why. The parent reads until end of file or the deadline, then reaps the child
// and removes the resolver files.
PrivateNetworkResult run_in_private_network(const std::function<std::string()> &body,
    const PrivateNetworkOptions &options)
{
    PrivateNetworkResult result;
    char dir_template[] = "/tmp/pravik-netns-XXXXXX";
    if (!mkdtemp(dir_template)) {
        result.why = system_text("mkdtemp");
        return result;
    }
    std::string dir = dir_template;
    write_file(dir + "/resolv.conf", options.resolv_conf);
    write_file(dir + "/hosts", options.hosts);
    write_file(dir + "/nsswitch.conf", options.nsswitch);

    int report[2];
    // Close-on-exec keeps a program started by body from holding the write end open, which would
    // delay end of file for the parent.
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.why = system_text("pipe");
        return result;
    }
    // Pending stdio output would otherwise be copied into the child and could be printed twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string why = enter(options, dir);
        if (!why.empty()) {
            write_all(report[1], "S" + why);
            _exit(0);
        }
        std::string failures = body();
        write_all(report[1], "R" + failures);
        _exit(0);
    }
    // Without this the parent's own write end would keep read from ever reporting end of file.
    close(report[1]);
    std::string text;
    bool timed_out = false;
    if (child < 0) {
        result.why = system_text("fork");
    } else {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::seconds(options.limit_seconds);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - clock::now()).count();
            if (left <= 0) {
                timed_out = true;
                break;
            }
            pollfd watch{report[0], POLLIN, 0};
            int ready = poll(&watch, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                timed_out = ready == 0;
                break;
            }
            char buf[4096];
            ssize_t n = read(report[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        if (timed_out)
            kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Checked before the text, so a partial report at the deadline still counts as a timeout.
        if (timed_out) {
            result.ran = true;
            result.failures = "private network body did not finish in time";
        } else if (text.empty()) {
            // A crash counts as a run that failed, so the test is not skipped.
            result.ran = true;
            result.failures = "private network child ended without a report (status " +
                std::to_string(status) + ")";
        } else if (text[0] == 'S') {
            result.why = "network namespaces unavailable: " + text.substr(1);
        } else {
            result.ran = true;
            result.failures = text.substr(1);
        }
    }
    close(report[0]);
    for (const char *name : {"/resolv.conf", "/hosts", "/nsswitch.conf"})
        unlink((dir + name).c_str());
    rmdir(dir.c_str());
    return result;
}
