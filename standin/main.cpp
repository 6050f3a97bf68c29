// standin/main.cpp: pravik-standin, a stand-in Halvek server for tests and demonstrations.
// It listens on one loopback TCP port and answers each connection in turn in a chosen way,
// optionally recording what each client sent. Every wait is bounded: it exits after a given
// number of connections, when no connection comes for a while, or on SIGTERM or SIGINT.

#include "standin/answers.h"
#include "standin/discovery_responder.h"
#include "standin/recorder.h"
#include "standin/server_stream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a single-threaded server: the options are parsed into one struct, the TCP listener is
// opened, and the optional datagram responder then takes the port number the listener really got.
// The port is printed only after both are bound, so a client that waits for that line can connect
// at once. From there one poll loop calls the handler of whichever socket is ready, and a TCP
// connection is played to its end before the next one is accepted. The signal handler reaches the
// loop only through a shared flag.
struct options {
    std::string bind = "127.0.0.1";
    long port = 0;
    std::vector<const answer_mode *> answers; // for connection 1, 2, ...; the last repeats
    answer_settings settings;
    long connections = 0;
    long idle_seconds = 60;
    long read_seconds = 10;
    std::string record_path;
    std::string discovery;                       // reply forms; empty: no datagram responder
    std::string discovery_listen = "127.255.255.255";
};

// The language lets a signal handler write an object of this type, and volatile makes the loop
// read it afresh on each pass.
volatile sig_atomic_t stopping = 0;

void on_signal(int)
{
    stopping = 1;
}

void usage(FILE *to)
{
    fputs("Usage: pravik-standin [options]\n"
          "  --bind ADDRESS         IPv4 address to listen on (default 127.0.0.1)\n"
          "  --port N               TCP port; 0 takes a free one (default 0)\n"
          "  --answer MODE[,MODE]   answer of connection 1, 2, ...; the last repeats "
          "(default offer)\n"
          "  --version N            protocol version offered (default 515)\n"
          "  --reason TEXT          reason given by nack\n"
          "  --count N              size of a hostile answer's run (default: the mode's own)\n"
          "  --interval MS          pause of trickle-offer and reset-in-offer (default 100)\n"
          "  --connections N        exit after N connections (default 0: until a signal)\n"
          "  --idle-timeout S       exit with status 1 after S seconds without a connection "
          "(default 60)\n"
          "  --read-timeout S       bound on each wait for a client (default 10)\n"
          "  --record FILE          record what each client sent, chunk by chunk\n"
          "  --discovery FORM[@ADDRESS][,...]\n"
          "                         also answer discovery requests on UDP at the same port, each\n"
          "                         with these replies in order, each sent from its ADDRESS\n"
          "                         (default: the --bind address, or 127.0.0.1 for 0.0.0.0)\n"
          "  --discovery-listen ADDRESS\n"
          "                         where requests are heard (default 127.255.255.255, the\n"
          "                         loopback broadcast: nothing from a real network)\n"
          "Prints \"port N\" on standard output once it listens. Answer modes:\n",
          to);
    for (const answer_mode *m = answer_modes; m->name; m++)
        fprintf(to, "  %-22s %s\n", m->name, m->help);
    fputs("Discovery reply forms:\n", to);
    for (const discovery_form *f = discovery_forms; f->name; f++)
        fprintf(to, "  %-22s %s\n", f->name, f->help);
}

// Leaves *out untouched on failure, so a default already there survives.
bool parse_number(const char *text, long min, long max, long *out)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a bad number.
    errno = 0;
    long value = strtol(text, &end, 10);
    // end == text catches text without digits, and *end catches a tail: "80x" stops at the x and
    // is refused.
    if (errno || end == text || *end || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool parse_answers(const char *text, std::vector<const answer_mode *> *out)
{
    std::string all = text;
    size_t start = 0;
    for (;;) {
        size_t comma = all.find(',', start);
        std::string name = all.substr(start, comma == std::string::npos ? comma : comma - start);
        const answer_mode *m = find_answer_mode(name.c_str());
        if (!m)
            return false;
        out->push_back(m);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Returns 0 when the options are good, else the exit status to leave with.
int parse_options(int argc, char **argv, options *o)
{
    // Each pass takes a flag and its value, moving i on a second time inside the body. --help is
    // tested first because it has no value.
    for (int i = 1; i < argc; i++) {
        std::string flag = argv[i];
        if (flag == "--help") {
            usage(stdout);
            // Negative means leave with status 0, since help was asked for; main does the mapping.
            return -1;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "pravik-standin: %s needs a value\n", argv[i]);
            return 2;
        }
        const char *value = argv[++i];
        long number = 0;
        bool ok = true;
        if (flag == "--bind") {
            o->bind = value;
        } else if (flag == "--port") {
            ok = parse_number(value, 0, 65535, &o->port);
        } else if (flag == "--answer") {
            // A repeated --answer adds to the list, whereas the other options overwrite their
            // earlier value.
            ok = parse_answers(value, &o->answers);
        } else if (flag == "--version") {
            // Goes through a long because parse_number writes one; the range keeps the cast from
            // losing anything.
            ok = parse_number(value, 0, 65535, &number);
            o->settings.version = static_cast<int32_t>(number);
        } else if (flag == "--reason") {
            o->settings.reason = value;
        } else if (flag == "--count") {
            // The upper limit is 64 * 1,048,576 = 67,108,864. A negative number is refused, so the
            // -1 for the mode's own default comes only from leaving the option out.
            ok = parse_number(value, 0, 64L << 20, &o->settings.count);
        } else if (flag == "--interval") {
            ok = parse_number(value, 0, 60000, &number);
            o->settings.interval_ms = static_cast<int>(number);
        } else if (flag == "--connections") {
            ok = parse_number(value, 0, 1000000, &o->connections);
        } else if (flag == "--idle-timeout") {
            // The upper limit also keeps the later conversion to milliseconds within an int:
            // 86,400 * 1000 = 86,400,000.
            ok = parse_number(value, 1, 86400, &o->idle_seconds);
        } else if (flag == "--read-timeout") {
            ok = parse_number(value, 1, 86400, &o->read_seconds);
        } else if (flag == "--record") {
            o->record_path = value;
        } else if (flag == "--discovery") {
            o->discovery = value;
        } else if (flag == "--discovery-listen") {
            o->discovery_listen = value;
        } else {
            fprintf(stderr, "pravik-standin: unknown option %s\n", argv[i - 1]);
            usage(stderr);
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "pravik-standin: bad value for %s: %s\n", flag.c_str(), value);
            return 2;
        }
    }
    // The default waits until parsing is over, because --answer appends and would otherwise follow
    // it. serve depends on the list not being empty.
    if (o->answers.empty())
        o->answers.push_back(find_answer_mode("offer"));
    return 0;
}

// Returns the listening descriptor, or -1 after printing the reason itself.
int open_listener(const options &o, uint16_t *bound_port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(o.port));
    if (inet_pton(AF_INET, o.bind.c_str(), &address.sin_addr) != 1) {
        fprintf(stderr, "pravik-standin: not an IPv4 address: %s\n", o.bind.c_str());
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("pravik-standin: socket");
        return -1;
    }
    int one = 1;
    // Lets a restarted server bind the same port while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    // getsockname overwrites address with what was really bound, which is how --port 0 learns its
    // number. The chain stops at the first failure, so errno belongs to that call.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        fprintf(stderr, "pravik-standin: cannot listen on %s:%ld: %s\n", o.bind.c_str(), o.port,
                strerror(errno));
        close(fd);
        return -1;
    }
    *bound_port = ntohs(address.sin_port);
    return fd;
}

// The datagram responder on the TCP port's number, for --discovery.
bool open_responder(const options &o, uint16_t port, discovery_responder *responder)
{
    in_addr listen = {};
    in_addr from = {};
    std::string default_from = o.bind == "0.0.0.0" ? "127.0.0.1" : o.bind;
    // The bind address already passed the same conversion in open_listener, which main calls
    // first, so a failure here comes from the listen address, the one the message names.
    if (inet_pton(AF_INET, o.discovery_listen.c_str(), &listen) != 1 ||
        inet_pton(AF_INET, default_from.c_str(), &from) != 1) {
        fprintf(stderr, "pravik-standin: not an IPv4 address: %s\n", o.discovery_listen.c_str());
        return false;
    }
    std::vector<discovery_reply> replies;
    std::string error;
    if (!parse_discovery_replies(o.discovery.c_str(), from.s_addr, &replies, &error) ||
        !discovery_responder_open(responder, listen.s_addr, port, replies, &error)) {
        fprintf(stderr, "pravik-standin: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Takes over fd: the stream closes it at the end, and server_stream_open closes it when it fails.
// number counts from 1.
void serve(int fd, const options &o, recorder *rec, long number)
{
    record_start(rec, static_cast<int>(number));
    be_stream *stream = server_stream_open(fd, static_cast<int>(o.read_seconds), rec);
    if (!stream) {
        record_line(rec, "error: out of memory");
        return;
    }
    size_t which = static_cast<size_t>(number - 1);
    // With two answers, connections 1, 2 and 3 give which = 0, 1 and 2, and the last is held at
    // index 1, so the second answer repeats.
    const answer_mode *mode = o.answers[which < o.answers.size() ? which : o.answers.size() - 1];
    connection c = {stream, rec, &o.settings};
    const char *e = mode->answer(&c);
    // An error is only recorded; the connection still goes through the reset or drain below.
    if (e) {
        std::string line = std::string("error: ") + e;
        record_line(rec, line.c_str());
    }
    if (c.reset) {
        // Closing with a zero linger time sends a reset instead of the orderly end.
        linger abort = {1, 0};
        setsockopt(server_stream_descriptor(stream), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        record_line(rec, "reset");
    } else {
        // Waits for the client to close first, because closing a TCP socket with unread input can
        // send a reset and cost the client the end of the answer. Null means the client closed;
        // otherwise the text, such as a time-out, becomes the last line.
        e = server_stream_drain(stream);
        record_line(rec, e ? e : "closed");
    }
    // Frees the stream as well, so nothing may use it after this.
    stream->close(stream);
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    int status = parse_options(argc, argv, &o);
    if (status)
        return status < 0 ? 0 : status;

    // The flags stay 0, without SA_RESTART, so a signal ends a blocked wait with EINTR instead of
    // letting it resume.
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a client that has gone then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    recorder rec;
    if (!o.record_path.empty()) {
        rec.file = fopen(o.record_path.c_str(), "we");
        if (!rec.file) {
            fprintf(stderr, "pravik-standin: cannot write %s: %s\n", o.record_path.c_str(),
                    strerror(errno));
            return 1;
        }
    }
    uint16_t port = 0;
    int listener = open_listener(o, &port);
    if (listener < 0)
        return 1;
    discovery_responder responder;
    // Without --discovery the responder is never opened and its fd stays -1, which the test below
    // relies on.
    if (!o.discovery.empty() && !open_responder(o, port, &responder)) {
        close(listener);
        return 1;
    }
    printf("port %u\n", port);
    // Standard output is usually fully buffered when it is a pipe, so without the flush a waiting
    // test would not see the port.
    fflush(stdout);

    // The sockets the server waits on, each with what to do when it is ready. A datagram
    // responder joins as one more entry.
    long served = 0;
    struct waiter {
        int fd;
        std::function<void()> ready;
    };
    // The handlers capture by reference, so the listener, options, recorder and counter must
    // outlive this list. served rises only after a successful accept, which makes the first
    // connection number 1.
    std::vector<waiter> waiters = {{listener, [&] {
                                        int fd = accept4(listener, nullptr, nullptr,
                                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
                                        if (fd >= 0)
                                            serve(fd, o, &rec, ++served);
                                    }}};
    if (responder.fd >= 0)
        waiters.push_back({responder.fd, [&] { discovery_responder_answer(&responder, &rec); }});
    status = 0;
    // Datagrams do not count towards the connection limit.
    while (!stopping && (o.connections == 0 || served < o.connections)) {
        // Built in the order of waiters, because the dispatch below uses one index for both.
        std::vector<pollfd> polls;
        for (const waiter &w : waiters)
            polls.push_back({w.fd, POLLIN, 0});
        // Each wake-up starts the full idle time again, a datagram as much as a connection.
        int ready = poll(polls.data(), polls.size(), static_cast<int>(o.idle_seconds * 1000));
        // Goes back to the loop condition, which is where a stop signal takes effect.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            fprintf(stderr, "pravik-standin: nothing arrived for %ld seconds\n", o.idle_seconds);
            status = 1;
            break;
        }
        for (size_t i = 0; i < polls.size(); i++) {
            // Tests for any event, not just POLLIN, since poll also reports error conditions that
            // were not asked for.
            if (polls[i].revents)
                waiters[i].ready();
        }
    }
    close(listener);
    discovery_responder_close(&responder);
    if (rec.file)
        fclose(rec.file);
    return status;
}
