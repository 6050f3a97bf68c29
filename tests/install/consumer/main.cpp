// A program outside the tree, built against the installed libraries.
// It never refers to the base library's terminate unit: the handler is there only if the
// installed link interface keeps the library's start-up code in the program.
#include "base/base.h"
#include "os/os.h"

#include <cstdio>
#include <exception>

int main()
{
    if (std::get_terminate() == __gnu_cxx::__verbose_terminate_handler)
        return 1;
    std::puts(format_error("installed %s", uint2str(0u, false) == "0" ? "ok" : "wrong"));
    return 0;
}
