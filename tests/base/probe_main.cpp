// A separate program linked only against pravik::base, for the paths that end the process: the
// terminate handler, set_prog_name and assertions. It never refers to the terminate unit itself,
// so the installed handler also shows that the library's static initialiser is linked in.

#include "base/base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

class DetailedError : public error::EParseError {
public:
    DetailedError() : EParseError("bad input")
    {
        detail_ = " (line 3)";
    }
};

// Its message() enters the terminate handler a second time.
class ReenteringError : public error::Exception {
public:
    std::string message() const override
    {
        std::terminate();
    }
};

// Made by this unit's static initialiser, before main: the constants must be in place already.
const std::string constants_at_start_up =
    TimeSpan::second.to_string() + " " + TimeSpan::minute.to_string() + " " +
    TimeSpan::hour.to_string() + " " + TimeSpan::day.to_string() + " " +
    TimeSpan::millisecond.to_string() + " " + TimeSpan::microsecond.to_string() + " " +
    TimeSpan::max.to_string() + " " + Time::max.format("%Y", false);

std::string read_cmdline()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char **argv, char **envp)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "throw-system")
        throw_system_error(atoi(argv[2]), argv[3]);
    if (mode == "throw-detailed")
        throw DetailedError();
    if (mode == "throw-std")
        throw std::runtime_error("boom");
    if (mode == "throw-int")
        throw 7;
    if (mode == "throw-pointer")
        throw "text";
    if (mode == "terminate")
        std::terminate();
    if (mode == "reenter")
        throw ReenteringError();
    if (mode == "constants") {
        printf("%s\n", constants_at_start_up.c_str());
        return 0;
    }
    if (mode == "rename-before-init")
        set_prog_name("x");
    if (mode == "rename") {
        init_set_prog_name(argc, argv, envp);
        set_prog_name(argv[2]);
        std::string shown = read_cmdline();
        fwrite(shown.data(), 1, shown.size(), stdout);
        return argv[1] == nullptr ? 0 : 1;
    }
    if (mode == "rename-long") {
        // A name longer than the whole area, which argv itself can never hold.
        std::string name;
        for (int i = 0; i < atoi(argv[2]); i++)
            name += static_cast<char>('a' + i % 26);
        init_set_prog_name(argc, argv, envp);
        set_prog_name(name);
        std::string shown = read_cmdline();
        fwrite(shown.data(), 1, shown.size(), stdout);
        return 0;
    }
    if (mode == "environment") {
        const char *before = getenv("PROBE_VALUE");
        std::string saved = before ? before : "(unset)";
        init_set_prog_name(argc, argv, envp);
        for (char **p = envp; *p; p++)
            memset(*p, 'x', strlen(*p));
        const char *after = getenv("PROBE_VALUE");
        printf("%s|%s|%s\n", saved.c_str(), after ? after : "(unset)", environ[0]);
        return 0;
    }
    fprintf(stderr, "unknown mode\n");
    return 2;
}
