// A program outside the tree, built against the installed libraries.
#include "os/os.h"

#include <cstdio>

int main()
{
    std::puts(format_error("installed %s", "ok"));
    return 0;
}
