#pragma once
// discovery/interfaces.h: the IPv4 network interfaces that are up, with their broadcast addresses.
// The list is one heap block of records ended by a record whose name is empty.

#include <cstdint>
#include <sys/socket.h>

enum { NIC_NAME_SIZE = 128 };

struct nic_info {
    char name[NIC_NAME_SIZE];  // zero-filled; "no name(<position>)" when the kernel gives none
    sockaddr address;          // as the kernel lists it
    sockaddr broadcast;        // derived from address and netmask when the kernel gives none
    sockaddr netmask;          // all zero if it cannot be queried
    sockaddr hardware_address; // family = hardware type, first 6 data bytes = the address
    int32_t mtu;               // 0 if it cannot be queried
};

// Lists the interfaces that are up (or whose flags cannot be read), in the kernel's order. The
// caller frees the result with free(). Null only when no list was obtained at all (no socket, the
// list request or an allocation failed); with no interface up the first record is already empty.
nic_info *list_interfaces();

// The IPv4 address of an AF_INET socket address, 4 bytes in network order.
uint32_t nic_ipv4(const sockaddr *address);
