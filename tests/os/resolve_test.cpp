/*
 * Checks name lookup, reverse lookup and IPv4 formatting. The lookups run in a callable given to
 * run_in_private_network, which collects mismatches as text and returns them. The test around it
 * skips when the callable could not run, and otherwise expects that text to be empty.
 */
#include "os/resolve.h"

#include "tests/support/fake_name_server.h"
#include "tests/support/private_network.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

namespace {

// Gives the address in network byte order, as inet_pton stores it. The text must be a valid dotted
// address, since the result of inet_pton is not looked at.
uint32_t ipv4(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Lookups run in a private network whose only name server is a FakeNameServer, so no query can
// reach a real one. Each row resolves one name and names the text or address expected.
struct ResolveCase {
    const char *name;
    const char *error;   // null: expect success with address
    const char *address;
    // False for the literal address and for localhost, which must be answered without a query.
    bool asks_server;
};

const ResolveCase kResolveCases[] = {
    {"192.0.2.7", nullptr, "192.0.2.7", false},
    {"localhost", nullptr, "127.0.0.1", false},
    {"server.example.test", nullptr, "198.51.100.4", true},
    {"missing.invalid", "Error resolving \"missing.invalid\": Host name not found", nullptr, true},
    {"busy.invalid", "Error resolving \"busy.invalid\": Temporary error from name server",
        nullptr, true},
    {"garbled.invalid",
        "Error resolving \"garbled.invalid\": Unrecoverable error from name server", nullptr,
        true},
    {"empty.invalid", "Error resolving \"empty.invalid\": Name server returned no address",
        nullptr, true},
};

TEST(ResolveTest, ResolvesNamesAndReportsResolverErrors)
{
    PrivateNetworkResult result = run_in_private_network([] {
        FakeNameServer dns;
        if (!dns.ok())
            return "fake name server: " + dns.error();
        FakeNameServer::Answer found;
        found.rcode = FakeNameServer::NOERROR;
        found.address = ipv4("198.51.100.4");
        found.has_address = true;
        // Of the queried names in the table, missing.invalid alone gets no answer added, and its
        // row expects "Host name not found".
        dns.add("server.example.test", found);
        FakeNameServer::Answer busy;
        busy.rcode = FakeNameServer::SERVFAIL;
        dns.add("busy.invalid", busy);
        // NOERROR with no address set must be told apart from a name that does not exist.
        FakeNameServer::Answer empty;
        empty.rcode = FakeNameServer::NOERROR;
        dns.add("empty.invalid", empty);
        FakeNameServer::Answer garbled;
        garbled.rcode = FakeNameServer::NOERROR;
        garbled.truncated_record = true;
        dns.add("garbled.invalid", garbled);
        dns.start();

        std::string failures;
        for (const ResolveCase &c : kResolveCases) {
            // The counter only has to grow, because a resolver may send more than one query for a
            // lookup.
            int before = dns.queries();
            // No row expects this value, so a failed lookup that writes to addr is noticed.
            uint32_t addr = 0xFFFFFFFF;
            const char *e = resolve_host(c.name, &addr);
            // Null means success and becomes an empty string, so one comparison covers both
            // outcomes.
            std::string got = e ? e : "";
            std::string want = c.error ? c.error : "";
            if (got != want)
                failures += std::string(c.name) + ": got \"" + got + "\", want \"" + want + "\"\n";
            if (!c.error && addr != ipv4(c.address))
                failures += std::string(c.name) + ": wrong address " + format_ipv4(&addr) + "\n";
            if (c.error && addr != 0xFFFFFFFF)
                failures += std::string(c.name) + ": address changed on failure\n";
            bool asked = dns.queries() > before;
            if (asked != c.asks_server)
                failures += std::string(c.name) + (asked ? ": asked" : ": did not ask") +
                    " the name server\n";
        }
        return failures;
    });
    if (!result.ran)
        GTEST_SKIP() << result.why;
    EXPECT_EQ("", result.failures);
}

TEST(ResolveTest, ReverseLookupAndHostName)
{
    PrivateNetworkResult result = run_in_private_network([] {
        std::string failures;
        uint32_t loopback = ipv4("127.0.0.1");
        const char *name = nullptr;
        // Here 1 means success, unlike resolve_host, where a null result does.
        if (reverse_lookup(&loopback, &name) != 1 || !name || strcmp(name, "localhost") != 0)
            failures += "reverse lookup of 127.0.0.1 did not give localhost\n";
        if (reverse_lookup(&loopback, nullptr) != 0)
            failures += "reverse lookup into a null name succeeded\n";
        uint32_t unknown = ipv4("192.0.2.200"); // no name server listens in this namespace
        if (reverse_lookup(&unknown, &name) != 0)
            failures += "reverse lookup of an unknown address succeeded\n";
        return failures;
    });
    if (!result.ran)
        GTEST_SKIP() << result.why;
    EXPECT_EQ("", result.failures);

    // From here on the machine's own host name is used, so its text can't be predicted. A skip
    // above returns before this point.
    char buf[256];
    ASSERT_EQ(1, local_host_name(buf, sizeof buf));
    EXPECT_GT(strlen(buf), 0u);
    // One byte has room for the terminator alone, so the call must fail rather than give an empty
    // name.
    char tiny[1];
    EXPECT_EQ(0, local_host_name(tiny, sizeof tiny));
    EXPECT_EQ(0, local_host_name(buf, 0));
}

TEST(ResolveTest, FormatIpv4SharesOneBuffer)
{
    uint32_t a = ipv4("10.1.2.3");
    uint32_t b = ipv4("255.255.255.255");
    // The text is checked before the next call because that call overwrites it: first then reads
    // 255.255.255.255. A caller that needs two addresses at once must copy the first.
    const char *first = format_ipv4(&a);
    EXPECT_STREQ("10.1.2.3", first);
    const char *second = format_ipv4(&b);
    EXPECT_EQ(first, second);
    EXPECT_STREQ("255.255.255.255", first);
}

} // namespace
