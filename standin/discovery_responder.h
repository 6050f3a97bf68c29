#pragma once
// standin/discovery_responder.h: the stand-in server's answers to discovery requests. It listens
// for request datagrams on one address (by default the loopback broadcast, so it hears nothing
// from a real network) and answers each with a scripted list of replies, every reply sent from a
// local address of its own, so that one process can stand for many servers.

#include "standin/recorder.h"

#include <cstdint>
#include <string>
#include <vector>

struct discovery_form {
    const char *name;
    const char *help;
    uint8_t bytes[20];
    size_t length;
};

// The reply forms, ended by a row with a null name.
extern const discovery_form discovery_forms[];

struct discovery_reply {
    const discovery_form *form;
    uint32_t from; // source address, 4 bytes in network order
};

// Parses "FORM[@ADDRESS],..." (a reply without an address comes from default_from). Duplicates
// stay: a form listed twice is sent twice. False with *error set on a bad entry.
bool parse_discovery_replies(const char *text, uint32_t default_from,
                             std::vector<discovery_reply> *out, std::string *error);

struct discovery_responder {
    int fd = -1;                // bound to the listen address and the server's port
    std::vector<int> reply_fds; // one per reply, bound to its source address
    std::vector<discovery_reply> replies;
    long requests = 0;
};

// Opens the listening socket on listen:port and one sending socket per reply. False with
// *error set on failure; whatever was opened is closed again.
bool discovery_responder_open(discovery_responder *r, uint32_t listen, uint16_t port,
                              const std::vector<discovery_reply> &replies, std::string *error);

// Receives one datagram; a request (magic, length word 5, type 1) is recorded and answered with
// every reply in order, anything else only recorded.
void discovery_responder_answer(discovery_responder *r, recorder *rec);

void discovery_responder_close(discovery_responder *r);
