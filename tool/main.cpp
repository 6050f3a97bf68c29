// tool/main.cpp: the pravik executable.

#include "tool/driver.h"

int main(int argc, char **argv)
{
    return run_pravik(argc, argv);
}
