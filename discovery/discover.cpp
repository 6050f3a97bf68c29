// discovery/discover.cpp: the three broadcast passes and the collection of replies.
// The result is kept as a name_list from the start, grown by doubling, so it can be handed to the
// caller as it stands; senders are compared entry by entry, never as substrings of the list.

#include "discovery/discover.h"

#include "discovery/interfaces.h"
#include "discovery/probe_packet.h"
#include "os/tcp_socket.h"
#include "os/udp_socket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>

namespace {

const int DISCOVERY_PASSES = 3;
const unsigned long SILENCE_SECONDS = 1;
const size_t INITIAL_RESULT_SIZE = 64;
const ssize_t RECEIVE_BUFFER_SIZE = 4096;

struct name_buffer {
    char *data;
    size_t size; // allocated bytes
    size_t used; // bytes of the entries so far, terminators included
};

bool holds(const name_buffer &list, const char *name)
{
    for (size_t at = 0; at < list.used; at += strlen(list.data + at) + 1)
        if (strcmp(list.data + at, name) == 0)
            return true;
    return false;
}

// Makes room for extra bytes more, doubling the buffer as often as needed.
bool reserve(name_buffer *list, size_t extra)
{
    size_t size = list->size;
    while (size - list->used < extra)
        size *= 2;
    if (size == list->size)
        return true;
    char *grown = static_cast<char *>(realloc(list->data, size));
    if (!grown)
        return false;
    list->data = grown;
    list->size = size;
    return true;
}

bool append(name_buffer *list, const char *name)
{
    size_t length = strlen(name) + 1;
    if (!reserve(list, length))
        return false;
    memcpy(list->data + list->used, name, length);
    list->used += length;
    return true;
}

// The final empty name: one byte more when the buffer is exactly full.
bool end_list(name_buffer *list)
{
    if (list->used == list->size) {
        char *grown = static_cast<char *>(realloc(list->data, list->size + 1));
        if (!grown)
            return false;
        list->data = grown;
        list->size++;
    }
    list->data[list->used++] = '\0';
    return true;
}

// With no interface up the request still goes out once per pass, to the limited broadcast.
nic_info *fallback_interfaces()
{
    nic_info *records = static_cast<nic_info *>(calloc(2, sizeof(nic_info)));
    if (!records)
        return nullptr;
    snprintf(records[0].name, sizeof records[0].name, "%s", "dummy");
    sockaddr_in broadcast;
    memset(&broadcast, 0, sizeof broadcast);
    broadcast.sin_family = AF_INET;
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    memcpy(&records[0].broadcast, &broadcast, sizeof broadcast);
    return records;
}

const char *send_requests(int *fd, const nic_info *nics, uint16_t port)
{
    for (const nic_info *nic = nics; nic->name[0]; nic++) {
        uint8_t request[PROBE_REQUEST_SIZE];
        probe_build_request(request);
        uint32_t destination = nic_ipv4(&nic->broadcast);
        const char *e = udp_send_to(fd, &destination, port, request, sizeof request);
        if (e)
            return e;
    }
    return nullptr;
}

// Collects replies until a second passes without any datagram. False when out of memory.
bool listen_for_replies(int *fd, name_buffer *found)
{
    uint8_t datagram[RECEIVE_BUFFER_SIZE];
    while (socket_wait_readable(fd, SILENCE_SECONDS)) {
        uint32_t sender = 0;
        uint16_t sender_port = 0;
        ssize_t length = RECEIVE_BUFFER_SIZE;
        if (udp_receive_from(fd, &sender, &sender_port, datagram, &length))
            continue;
        if (!probe_is_reply(datagram, static_cast<size_t>(length)))
            continue;
        const uint8_t *quad = reinterpret_cast<const uint8_t *>(&sender);
        char text[16];
        snprintf(text, sizeof text, "%d.%d.%d.%d", quad[0], quad[1], quad[2], quad[3]);
        if (holds(*found, text))
            continue;
        if (!append(found, text))
            return false;
    }
    return true;
}

} // namespace

const char *discover_servers(uint16_t port, char **found_servers)
{
    if (!found_servers)
        return "found_servers must not be NULL";
    *found_servers = nullptr;
    name_buffer found = {static_cast<char *>(malloc(INITIAL_RESULT_SIZE)), INITIAL_RESULT_SIZE, 0};
    if (!found.data)
        return "Out of memory";

    nic_info *nics = list_interfaces();
    if (!nics || !nics[0].name[0]) {
        free(nics);
        nics = fallback_interfaces();
        if (!nics) {
            free(found.data);
            return "No memory for small nic structure";
        }
    }

    int fd = -1;
    if (!udp_open(&fd)) {
        free(found.data);
        free(nics);
        return "Could not create socket";
    }
    const char *e = udp_allow_broadcast(&fd);
    for (int pass = 0; !e && pass < DISCOVERY_PASSES; pass++) {
        e = send_requests(&fd, nics, port);
        if (!e && !listen_for_replies(&fd, &found))
            e = "Out of memory";
    }
    if (!e && !end_list(&found))
        e = "Out of memory";
    udp_close(&fd);
    free(nics);
    if (e) {
        free(found.data);
        return e;
    }
    *found_servers = found.data;
    return nullptr;
}
