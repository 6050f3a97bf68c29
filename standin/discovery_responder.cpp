// standin/discovery_responder.cpp: the datagrams are spelled out byte by byte, independently of
// the tester's own encoder, so that a fault there cannot hide in both ends.

#include "standin/discovery_responder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Turns a text list of reply forms into a script, opens one listening UDP socket plus one sending
// socket per scripted reply, and plays the whole script back for each request that passes the
// check. Parsing comes first, because opening takes its list. Opening fills replies and reply_fds
// in the same order, and answering pairs them by index, so the two must stay in step.
#define DISCOVERY_HEAD 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x18, 0x27, 0x00, 0x00, 0x00, 0x05

// The macro supplies 12 bytes and a row adds the rest, so length has to be kept in step by hand:
// 12 + 3 gives the 15 of short, 12 + 4 the 16 of reply16. Bytes a row leaves out are zero, which
// is how wrong-magic lists 16 bytes but sends 20.
const discovery_form discovery_forms[] = {
    {"reply",
     "the 20-byte reply with its check value",
     {DISCOVERY_HEAD, 0, 0, 0, 2, 0x00, 0xDE, 0x7B, 0xF2},
     20},
    {"reply16", "the reply without a check value (16 bytes)", {DISCOVERY_HEAD, 0, 0, 0, 2}, 16},
    {"short", "the reply cut to 15 bytes", {DISCOVERY_HEAD, 0, 0, 0}, 15},
    {"wrong-type",
     "a 20-byte datagram of type 1, like an echo of the request",
     {DISCOVERY_HEAD, 0, 0, 0, 1, 0x99, 0xD7, 0x2A, 0x48},
     20},
    {"wrong-magic",
     "a 20-byte reply whose first word is not the magic",
     {0x87, 0x65, 0x43, 0x21, 0, 0, 0x18, 0x27, 0, 0, 0, 5, 0, 0, 0, 2},
     20},
    {nullptr, nullptr, {}, 0},
};

namespace {

// Matches the whole name, case included. The result points into the static table, so replies can
// hold it without owning it.
const discovery_form *find_form(const std::string &name)
{
    for (const discovery_form *f = discovery_forms; f->name; f++)
        if (name == f->name)
            return f;
    return nullptr;
}

// Takes the address in network order but the port in host order. Port 0 lets the kernel pick one,
// as the sending sockets do.
int bound_datagram_socket(uint32_t address, uint16_t port, std::string *error)
{
    // Non-blocking, so a receive with nothing waiting returns at once instead of stalling the
    // server's only thread.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + strerror(errno);
        return -1;
    }
    // Several stand-ins may answer on one port, each hearing every broadcast.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Makes the kernel attach the destination address to each datagram received;
    // discovery_responder_answer reads it for the record.
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &address, text, sizeof text);
        *error = std::string("cannot bind ") + text + ":" + std::to_string(port) + ": " +
                 strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Reads a big-endian word. The casts come before the shifts because a byte of 0x80 or more,
// promoted to int, would be shifted into the sign bit.
uint32_t word_at(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::string dotted(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

// Appends as it goes, so a bad entry leaves the earlier ones in *out.
bool parse_discovery_replies(const char *text, uint32_t default_from,
                             std::vector<discovery_reply> *out, std::string *error)
{
    std::string all = text;
    size_t start = 0;
    for (;;) {
        size_t comma = all.find(',', start);
        // For "reply,short" the comma is at 5, so the first entry is 5 long and the next starts at
        // 6; the last entry runs to the end of the text.
        std::string entry = all.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t at = entry.find('@');
        std::string name = entry.substr(0, at);
        const discovery_form *form = find_form(name);
        if (!form) {
            *error = "unknown discovery reply form: " + name;
            return false;
        }
        discovery_reply reply = {form, default_from};
        if (at != std::string::npos) {
            in_addr address;
            if (inet_pton(AF_INET, entry.c_str() + at + 1, &address) != 1) {
                *error = "not an IPv4 address: " + entry.substr(at + 1);
                return false;
            }
            reply.from = address.s_addr;
        }
        out->push_back(reply);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Expects a responder with no open sockets: fd is overwritten and reply_fds only grows.
bool discovery_responder_open(discovery_responder *r, uint32_t listen, uint16_t port,
                              const std::vector<discovery_reply> &replies, std::string *error)
{
    r->replies = replies;
    r->fd = bound_datagram_socket(listen, port, error);
    if (r->fd < 0)
        return false;
    for (const discovery_reply &reply : replies) {
        int fd = bound_datagram_socket(reply.from, 0, error);
        if (fd < 0) {
            discovery_responder_close(r);
            return false;
        }
        r->reply_fds.push_back(fd);
    }
    return true;
}

void discovery_responder_answer(discovery_responder *r, recorder *rec)
{
    uint8_t data[4096];
    sockaddr_in source = {};
    char control[128];
    iovec io = {data, sizeof data};
    msghdr message = {};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = recvmsg(r->fd, &message, 0);
    if (got < 0)
        return;
    uint32_t destination = 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            memcpy(&info, CMSG_DATA(c), sizeof info);
            destination = info.ipi_addr.s_addr;
        }
    }
    std::string what = "datagram from " + dotted(source.sin_addr.s_addr) + ":" +
                       std::to_string(ntohs(source.sin_port)) + " to " + dotted(destination);
    record_bytes(rec, what.c_str(), data, static_cast<size_t>(got));
    // The size test must come first: it keeps word_at off bytes that were not received. Bytes 4 to
    // 7 are not compared, and a longer datagram still counts as a request.
    bool request = got >= 16 && word_at(data) == 0x12345678 && word_at(data + 8) == 5 &&
                   word_at(data + 12) == 1;
    if (!request)
        return;
    r->requests++;
    for (size_t i = 0; i < r->replies.size(); i++) {
        const discovery_form *form = r->replies[i].form;
        sendto(r->reply_fds[i], form->bytes, form->length, 0, reinterpret_cast<sockaddr *>(&source),
               sizeof source);
        std::string line =
            "discovery reply " + std::string(form->name) + " from " + dotted(r->replies[i].from);
        record_line(rec, line.c_str());
    }
}

// Works on a responder that was never opened, and a second call finds nothing left to close.
void discovery_responder_close(discovery_responder *r)
{
    for (int fd : r->reply_fds)
        close(fd);
    r->reply_fds.clear();
    if (r->fd >= 0)
        close(r->fd);
    r->fd = -1;
}
