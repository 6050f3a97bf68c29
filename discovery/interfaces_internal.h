#pragma once
// discovery/interfaces_internal.h: list_interfaces over a replaceable kernel, for tests that need
// answers no real kernel gives (empty names, failing queries, a list that fills every buffer).

#include "discovery/interfaces.h"

struct nic_kernel {
    int (*open_socket)(void *context);                                     // descriptor or -1
    int (*ioctl)(void *context, int fd, unsigned long request, void *arg); // as ioctl(2)
    void (*close_socket)(void *context, int fd);
    void *context;
};

// The system's socket, ioctl and close.
const nic_kernel *nic_system_kernel();

// list_interfaces() asking the given kernel.
nic_info *list_interfaces_from(const nic_kernel *kernel);
