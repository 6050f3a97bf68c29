// discovery/interfaces.cpp: the interface list from the classic interface ioctls.
// SIOCGIFCONF cannot say how much room it needs, so a buffer the kernel fills exactly may have
// been cut: it is doubled and the request repeated until some room is left over.

#include "discovery/interfaces.h"
#include "discovery/interfaces_internal.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int system_open(void *)
{
    return socket(AF_INET, SOCK_DGRAM, 0);
}

int system_ioctl(void *, int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}

void system_close(void *, int fd)
{
    close(fd);
}

const nic_kernel system_kernel = {system_open, system_ioctl, system_close, nullptr};

// The kernel's list of entries, or null after a failed request or allocation.
ifreq *fetch_entries(const nic_kernel *kernel, int fd, int *count)
{
    for (size_t n = 2;; n *= 2) {
        size_t bytes = n * sizeof(ifreq);
        if (bytes > INT_MAX)
            return nullptr;
        ifreq *entries = static_cast<ifreq *>(calloc(n, sizeof(ifreq)));
        if (!entries)
            return nullptr;
        ifconf conf;
        memset(&conf, 0, sizeof conf);
        conf.ifc_len = static_cast<int>(bytes);
        conf.ifc_req = entries;
        if (kernel->ioctl(kernel->context, fd, SIOCGIFCONF, &conf) < 0) {
            free(entries);
            return nullptr;
        }
        if (conf.ifc_len < 0 || static_cast<size_t>(conf.ifc_len) > bytes) {
            free(entries);
            return nullptr;
        }
        if (static_cast<size_t>(conf.ifc_len) != bytes) {
            *count = static_cast<int>(static_cast<size_t>(conf.ifc_len) / sizeof(ifreq));
            return entries;
        }
        free(entries);
    }
}

// A request naming the entry's interface, for the per-interface queries.
ifreq query_for(const ifreq &entry)
{
    ifreq query;
    memset(&query, 0, sizeof query);
    memcpy(query.ifr_name, entry.ifr_name, sizeof query.ifr_name);
    return query;
}

void fill_record(const nic_kernel *kernel, int fd, const ifreq &entry, int position,
                 nic_info *record)
{
    size_t name_length = strnlen(entry.ifr_name, sizeof entry.ifr_name);
    if (name_length == 0)
        snprintf(record->name, sizeof record->name, "no name(%d)", position);
    else
        memcpy(record->name, entry.ifr_name, name_length);
    record->address = entry.ifr_addr;

    ifreq query = query_for(entry);
    if (kernel->ioctl(kernel->context, fd, SIOCGIFBRDADDR, &query) == 0)
        record->broadcast = query.ifr_broadaddr;
    query = query_for(entry);
    if (kernel->ioctl(kernel->context, fd, SIOCGIFNETMASK, &query) == 0)
        record->netmask = query.ifr_netmask;
    if (nic_ipv4(&record->broadcast) == 0) {
        // No broadcast from the kernel (loopback, or an address added without one): every host
        // bit set. Without a netmask that is the limited broadcast 255.255.255.255.
        sockaddr_in derived;
        memset(&derived, 0, sizeof derived);
        derived.sin_family = AF_INET;
        derived.sin_addr.s_addr = nic_ipv4(&record->address) | ~nic_ipv4(&record->netmask);
        memcpy(&record->broadcast, &derived, sizeof derived);
    }

    query = query_for(entry);
    if (kernel->ioctl(kernel->context, fd, SIOCGIFHWADDR, &query) == 0) {
        record->hardware_address.sa_family = query.ifr_hwaddr.sa_family;
        memcpy(record->hardware_address.sa_data, query.ifr_hwaddr.sa_data, 6);
    }
    query = query_for(entry);
    if (kernel->ioctl(kernel->context, fd, SIOCGIFMTU, &query) == 0)
        record->mtu = query.ifr_mtu;
}

} // namespace

const nic_kernel *nic_system_kernel()
{
    return &system_kernel;
}

uint32_t nic_ipv4(const sockaddr *address)
{
    sockaddr_in in;
    memcpy(&in, address, sizeof in);
    return in.sin_addr.s_addr;
}

nic_info *list_interfaces_from(const nic_kernel *kernel)
{
    int fd = kernel->open_socket(kernel->context);
    if (fd < 0)
        return nullptr;
    int count = 0;
    ifreq *entries = fetch_entries(kernel, fd, &count);
    if (!entries) {
        kernel->close_socket(kernel->context, fd);
        return nullptr;
    }
    nic_info *records =
        static_cast<nic_info *>(calloc(static_cast<size_t>(count) + 1, sizeof(nic_info)));
    if (!records) {
        free(entries);
        kernel->close_socket(kernel->context, fd);
        return nullptr;
    }
    nic_info *next = records;
    for (int i = 0; i < count; i++) {
        const ifreq &entry = entries[i];
        if (entry.ifr_addr.sa_family != AF_INET)
            continue;
        // An interface whose flags cannot be read stays in the list.
        ifreq flags = query_for(entry);
        if (kernel->ioctl(kernel->context, fd, SIOCGIFFLAGS, &flags) == 0 &&
            !(flags.ifr_flags & IFF_UP))
            continue;
        fill_record(kernel, fd, entry, i, next);
        next++;
    }
    free(entries);
    kernel->close_socket(kernel->context, fd);
    return records;
}

nic_info *list_interfaces()
{
    return list_interfaces_from(&system_kernel);
}
