// tests/support/fake_name_server.cpp: the table-driven DNS responder.
// Only what the system resolver sends is understood: one question, name labels uncompressed.

#include "tests/support/fake_name_server.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Answers DNS queries over UDP on the loopback address from a table of names. The constructor
// binds the socket, start() runs serve() on a thread, and that loop sleeps in poll on the socket
// and a stop pipe together. A query is parsed, looked up by its lower-cased name and answered with
// a reply built on the query's own bytes. The table has no lock, so entries must be in place
// before the thread starts; the query counter is atomic and can be read meanwhile.
FakeNameServer::FakeNameServer()
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = std::string("socket: ") + strerror(errno);
        return;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        error_ = std::string("bind 127.0.0.1:53: ") + strerror(errno);
        close(fd_);
        // With fd_ back at -1, ok() reports false, start() does nothing and the destructor does
        // not close the socket twice.
        fd_ = -1;
    }
}

FakeNameServer::~FakeNameServer()
{
    if (thread_.joinable()) {
        // The byte wakes poll in serve(); the join must come before the closes, as the thread
        // still uses these descriptors.
        ssize_t ignored = write(stop_pipe_[1], "x", 1);
        (void)ignored;
        thread_.join();
    }
    if (fd_ >= 0)
        close(fd_);
    for (int end : stop_pipe_)
        if (end >= 0)
            close(end);
}

void FakeNameServer::start()
{
    if (fd_ >= 0)
        thread_ = std::thread([this] { serve(); });
}

std::string FakeNameServer::lower(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    for (char &c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

void FakeNameServer::serve()
{
    for (;;) {
        pollfd watch[2] = {{stop_pipe_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        if (poll(watch, 2, 60000) <= 0 || watch[0].revents)
            return;
        uint8_t query[512];
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        ssize_t n = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from),
            &from_size);
        // A DNS header takes 12 bytes; shorter datagrams and receive errors (-1) are dropped
        // uncounted.
        if (n < 12)
            continue;
        queries_++;
        // Question: labels from offset 12, then type and class.
        size_t at = 12;
        std::string name;
        // Bytes 1 'a' 2 'b' 'c' 0 from offset 12 give "a.bc" and leave at on 17, the closing zero.
        while (at < static_cast<size_t>(n) && query[at] != 0 && (query[at] & 0xC0) == 0) {
            size_t len = query[at];
            if (at + 1 + len > static_cast<size_t>(n))
                break;
            if (!name.empty())
                name += '.';
            name.append(reinterpret_cast<const char *>(query + at + 1), len);
            at += 1 + len;
        }
        // The closing zero, type and class need five bytes; the length test comes first so that
        // query[at] stays inside what was received.
        if (at + 5 > static_cast<size_t>(n) || query[at] != 0)
            continue;
        size_t question_end = at + 5;
        uint16_t type = static_cast<uint16_t>(query[at + 1] << 8 | query[at + 2]);

        Answer answer;
        auto found = answers_.find(lower(name));
        if (found != answers_.end())
            answer = found->second;
        bool with_address = answer.rcode == NOERROR && answer.has_address && type == 1;

        // Copying the header keeps the query's ID, which the resolver matches; whatever followed
        // the question is left out, so its record counts are zeroed below.
        std::vector<uint8_t> reply(query, query + question_end);
        reply[2] = static_cast<uint8_t>(0x80 | (query[2] & 0x01)); // response, RD echoed
        reply[3] = static_cast<uint8_t>(0x80 | answer.rcode);     // RA, rcode
        reply[4] = 0;
        reply[5] = 1;
        reply[6] = 0;
        reply[7] = with_address || answer.truncated_record ? 1 : 0;
        for (int i = 8; i < 12; i++)
            reply[i] = 0;
        if (with_address) {
            // A pointer to the name at offset 12, type A, class IN, 60 seconds to live and 4
            // address bytes.
            const uint8_t record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
            reply.insert(reply.end(), record, record + sizeof record);
            const uint8_t *a = reinterpret_cast<const uint8_t *>(&answer.address);
            reply.insert(reply.end(), a, a + 4);
        }
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), from_size);
    }
}
