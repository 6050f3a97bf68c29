// base/terminate.cpp: the terminate handler and the static initialiser that installs it.
// handler_entered is a plain flag: the process is single-threaded, and a throw from inside the
// handler must end in the recursion line, not in a second report.

#include "base/terminate.h"

#include "base/exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fstream>
#include <typeinfo>

namespace {

bool handler_entered = false;

void write_text(const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stderr);
}

std::string demangled(const char *name)
{
    if (*name == '*')
        name++;
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return name;
    std::string result = plain;
    free(plain);
    return result;
}

} // namespace

std::string program_name_from_cmdline()
{
    std::ifstream in("/proc/self/cmdline");
    std::string word;
    if (!in || !(in >> word))
        return "";
    return word.substr(0, word.find('\0'));
}

void terminate_handler()
{
    std::string name = program_name_from_cmdline();
    if (!name.empty())
        write_text(name + ": ");
    if (handler_entered) {
        write_text("terminate called recursively\n");
        abort();
    }
    handler_entered = true;

    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type) {
        write_text("terminate called without an active exception\n");
        abort();
    }
    write_text("terminate called after throwing an instance of '" + demangled(type->name()) +
               "'\n");
    try {
        throw;
    } catch (const std::exception &e) {
        write_text(std::string("  what(): ") + e.what() + "\n");
    } catch (const error::Exception &e) {
        write_text("  error: " + describe(e) + "\n");
    } catch (...) {
    }
    abort();
}

// The one static initialiser of this unit: installs the handler before main runs.
// The library's link interface names pravik_base_terminate_anchor as an undefined symbol
// (-u), so the linker takes this object out of the archive even when no code refers to it.
extern "C" {
extern const char pravik_base_terminate_anchor;
const char pravik_base_terminate_anchor = 0;
}

namespace {

[[maybe_unused]] const bool handler_installed = (std::set_terminate(terminate_handler), true);

} // namespace
