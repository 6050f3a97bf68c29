/*
 * Checks the interface lister twice: against a scripted kernel, and against the real one inside a
 * private network namespace. In the scripted tests a FakeKernel is filled with entries, its
 * kernel() table goes to list_interfaces_from, and the callbacks find their way back to it through
 * the context pointer. The namespace tests build veth links with the ip tool and call
 * list_interfaces instead. Either way the result goes into a NicList, which walks the records up
 * to the one with an empty name and frees them at the end of the test.
 */
#include "discovery/interfaces.h"
#include "discovery/interfaces_internal.h"

#include "tests/support/netns.h"
#include "tests/support/udp_responder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace {

// ---- A scripted kernel: answers only what each entry says, counts the list requests. ----

struct FakeEntry {
    const char *name;
    int family = AF_INET;
    const char *address = "0.0.0.0";
    int flags = IFF_UP;              // -1: the flags query fails
    const char *broadcast = nullptr; // null: the query fails
    const char *netmask = nullptr;   // null: the query fails
    int hw_family = -1;              // -1: the query fails
    int mtu = -1;                    // -1: the query fails
};

// Stands in for the kernel behind a nic_kernel table. Successful opens raise open_sockets and
// closes lower it, so a zero after the call shows that the lister closed what it opened, on its
// failure paths too.
struct FakeKernel {
    std::vector<FakeEntry> entries;
    bool socket_fails = false;
    bool list_fails = false;
    std::vector<int> list_sizes; // entries of room offered to each SIOCGIFCONF
    int open_sockets = 0;

    // The table holds a bare pointer to this object, which must therefore stay where it is for as
    // long as the table is in use.
    nic_kernel kernel()
    {
        return {open_socket, do_ioctl, close_socket, this};
    }

    static int open_socket(void *context)
    {
        FakeKernel *k = static_cast<FakeKernel *>(context);
        // A failed open leaves the count alone, because the lister has nothing to close then.
        if (k->socket_fails)
            return -1;
        k->open_sockets++;
        // An arbitrary number: do_ioctl ignores it, and close_socket only checks that the same one
        // comes back.
        return 42;
    }
    static void close_socket(void *context, int fd)
    {
        EXPECT_EQ(42, fd);
        static_cast<FakeKernel *>(context)->open_sockets--;
    }
    // Builds the address as a sockaddr_in and copies its bytes, so the caller's sockaddr is not
    // accessed through a cast pointer. The family is the entry's own: an AF_INET6 entry still gets
    // this IPv4 layout, and only its family field tells it apart.
    static void put(sockaddr *out, int family, const char *dotted)
    {
        sockaddr_in in;
        memset(&in, 0, sizeof in);
        in.sin_family = static_cast<sa_family_t>(family);
        in.sin_addr.s_addr = ipv4(dotted);
        memcpy(out, &in, sizeof in);
    }
    // Compares at most IFNAMSIZ bytes, since a name that fills ifr_name has no terminator. With
    // duplicate names the first entry answers; an unknown name gives null, which do_ioctl turns
    // into a failed query.
    const FakeEntry *find(const ifreq *request) const
    {
        for (const FakeEntry &e : entries)
            if (strncmp(e.name, request->ifr_name, IFNAMSIZ) == 0)
                return &e;
        return nullptr;
    }
    // Answers like ioctl, with 0 or -1, but leaves errno alone. The list request passes an ifconf
    // and the others an ifreq, so the request has to be checked before arg is cast.
    static int do_ioctl(void *context, int, unsigned long request, void *arg)
    {
        FakeKernel *k = static_cast<FakeKernel *>(context);
        if (request == SIOCGIFCONF) {
            ifconf *conf = static_cast<ifconf *>(arg);
            // On entry ifc_len is the size of the buffer in bytes. Where an ifreq takes 40 bytes,
            // 80 bytes give room for 2 entries.
            int room = conf->ifc_len / static_cast<int>(sizeof(ifreq));
            // Recorded before the scripted failure, so refused requests are counted as well.
            k->list_sizes.push_back(room);
            if (k->list_fails)
                return -1;
            // Stops at the end of the buffer without an error: with 3 entries and room for 2, it
            // delivers 2. A completely full buffer is the caller's one hint that entries may have
            // been left out.
            int n = 0;
            for (; n < room && n < static_cast<int>(k->entries.size()); n++) {
                ifreq *out = &conf->ifc_req[n];
                memset(out, 0, sizeof *out);
                strncpy(out->ifr_name, k->entries[n].name, IFNAMSIZ);
                put(&out->ifr_addr, k->entries[n].family, k->entries[n].address);
            }
            // On return ifc_len holds the bytes written, not the bytes a full list would need.
            conf->ifc_len = n * static_cast<int>(sizeof(ifreq));
            return 0;
        }
        ifreq *q = static_cast<ifreq *>(arg);
        const FakeEntry *e = k->find(q);
        // An entry without a name appears in the list, but each later query about it fails.
        if (!e || e->name[0] == '\0')
            return -1;
        switch (request) {
        case SIOCGIFFLAGS:
            if (e->flags < 0)
                return -1;
            q->ifr_flags = static_cast<short>(e->flags);
            return 0;
        case SIOCGIFBRDADDR:
            if (!e->broadcast)
                return -1;
            put(&q->ifr_broadaddr, AF_INET, e->broadcast);
            return 0;
        case SIOCGIFNETMASK:
            if (!e->netmask)
                return -1;
            put(&q->ifr_netmask, AF_INET, e->netmask);
            return 0;
        case SIOCGIFHWADDR:
            if (e->hw_family < 0)
                return -1;
            q->ifr_hwaddr.sa_family = static_cast<sa_family_t>(e->hw_family);
            // Fills all 14 bytes, 0x10 to 0x1D, although an Ethernet address has six. The test can
            // then see that the lister keeps the first six and leaves the rest zero.
            for (int i = 0; i < 14; i++)
                q->ifr_hwaddr.sa_data[i] = static_cast<char>(0x10 + i);
            return 0;
        case SIOCGIFMTU:
            if (e->mtu < 0)
                return -1;
            q->ifr_mtu = e->mtu;
            return 0;
        default:
            // A query the script does not know fails the test, instead of passing for an ordinary
            // failed query.
            ADD_FAILURE() << "unexpected request " << request;
            return -1;
        }
    }
};

// Owns the array the lister returned. It must not be copied, since both copies would free the same
// array. A null array is fine: free ignores it and all() gives an empty vector.
struct NicList {
    nic_info *records;
    explicit NicList(nic_info *r) : records(r)
    {
    }
    ~NicList()
    {
        free(records);
    }
    // An empty name marks the end of the array. The pointers lead into records and are valid as
    // long as this object lives.
    std::vector<const nic_info *> all() const
    {
        std::vector<const nic_info *> out;
        for (const nic_info *n = records; n && n->name[0]; n++)
            out.push_back(n);
        return out;
    }
    // The vector from all() is gone on return, but the result points into records and stays valid.
    // Null means no such name.
    const nic_info *named(const std::string &name) const
    {
        for (const nic_info *n : all())
            if (name == n->name)
                return n;
        return nullptr;
    }
};

std::string dotted(const sockaddr &address)
{
    uint32_t a = nic_ipv4(&address);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&a);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// One listing covers the reasons to skip an entry, the sources of the broadcast address and the
// fallback for failed queries.
TEST(InterfacesTest, FillsRecordsFromTheKernelsAnswers)
{
    FakeKernel k;
    FakeEntry inet6{"six"};
    inet6.family = AF_INET6;
    // Complete except for IFF_UP, so the missing flag alone must keep it out of the list.
    FakeEntry down{"down0", AF_INET, "198.51.100.9", 0, "198.51.100.255", "255.255.255.0"};
    FakeEntry full{"eth0",    AF_INET,         "192.168.1.10", IFF_UP,
                   "0.0.0.0", "255.255.255.0", ARPHRD_ETHER,   1500};
    // The netmask would give 198.51.100.255. The scripted .127 differs from it, so the check below
    // shows that the kernel's own answer wins.
    FakeEntry kernel_broadcast{
        "eth1", AF_INET, "198.51.100.1", IFF_UP | IFF_BROADCAST, "198.51.100.127", "255.255.255.0"};
    // A failed flags query does not count as down: this entry is expected in the list.
    FakeEntry no_flags{"flagless", AF_INET, "198.51.100.2", -1, "198.51.100.255", "255.255.255.0"};
    FakeEntry no_netmask{"tun0", AF_INET, "198.51.100.3"};
    FakeEntry no_name{"", AF_INET, "198.51.100.4"};
    k.entries = {inet6, down, full, kernel_broadcast, no_flags, no_netmask, no_name};
    nic_kernel kernel = k.kernel();
    NicList list(list_interfaces_from(&kernel));
    ASSERT_NE(nullptr, list.records);
    EXPECT_EQ(0, k.open_sockets);

    std::vector<std::string> names;
    for (const nic_info *n : list.all())
        names.push_back(n->name);
    // The unnamed entry counts its position over all entries, the skipped ones included.
    EXPECT_EQ((std::vector<std::string>{"eth0", "eth1", "flagless", "tun0", "no name(6)"}), names);

    const nic_info *eth0 = list.named("eth0");
    EXPECT_EQ(AF_INET, eth0->address.sa_family);
    EXPECT_EQ("192.168.1.10", dotted(eth0->address));
    EXPECT_EQ("255.255.255.0", dotted(eth0->netmask));
    EXPECT_EQ(AF_INET, eth0->broadcast.sa_family);
    EXPECT_EQ("192.168.1.255", dotted(eth0->broadcast));
    EXPECT_EQ(ARPHRD_ETHER, eth0->hardware_address.sa_family);
    const char hw[14] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(hw, eth0->hardware_address.sa_data, sizeof hw));
    EXPECT_EQ(1500, eth0->mtu);
    // The name must be padded with zeros up to the end of its field, not just terminated.
    for (size_t i = strlen(eth0->name); i < sizeof eth0->name; i++)
        ASSERT_EQ('\0', eth0->name[i]) << i;

    EXPECT_EQ("198.51.100.127", dotted(list.named("eth1")->broadcast));
    EXPECT_EQ("198.51.100.255", dotted(list.named("flagless")->broadcast));

    // Failed queries leave their fields zero; the broadcast is derived from a zero netmask.
    const nic_info *tun0 = list.named("tun0");
    // With a zero netmask all bits are host bits, so any address gives 255.255.255.255.
    EXPECT_EQ("255.255.255.255", dotted(tun0->broadcast));
    EXPECT_EQ(AF_INET, tun0->broadcast.sa_family);
    sockaddr zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, memcmp(&zero, &tun0->netmask, sizeof zero));
    EXPECT_EQ(0, memcmp(&zero, &tun0->hardware_address, sizeof zero));
    EXPECT_EQ(0, tun0->mtu);
    EXPECT_EQ("255.255.255.255", dotted(list.named("no name(6)")->broadcast));
}

// The lister starts with room for two entries and doubles it as long as the buffer comes back
// full. Four entries fill 2 and then 4, and only the buffer of 8 comes back with space left, hence
// {2, 4, 8}.
TEST(InterfacesTest, DoublesTheListBufferWhileTheKernelFillsIt)
{
    struct Case {
        int entries;
        std::vector<int> offered;
    };
    const Case cases[] = {
        {0, {2}},    {1, {2}},       {2, {2, 4}}, // an exactly full buffer may have been cut
        {3, {2, 4}}, {4, {2, 4, 8}}, {9, {2, 4, 8, 16}},
    };
    // FakeEntry keeps only the pointer to its name, so the names live in static storage. There are
    // nine, as many as the largest case uses.
    static const char *const names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        FakeKernel k;
        for (int i = 0; i < c.entries; i++)
            k.entries.push_back(FakeEntry{names[i], AF_INET, "198.51.100.1"});
        nic_kernel kernel = k.kernel();
        NicList list(list_interfaces_from(&kernel));
        ASSERT_NE(nullptr, list.records);
        EXPECT_EQ(c.offered, k.list_sizes);
        EXPECT_EQ(static_cast<size_t>(c.entries), list.all().size());
        EXPECT_EQ(0, k.open_sockets);
    }
}

// Null means that the listing itself failed; having no interfaces gives an empty list instead, as
// the zero-entry case above shows.
TEST(InterfacesTest, NoSocketOrNoListGivesNull)
{
    FakeKernel no_socket;
    no_socket.socket_fails = true;
    nic_kernel kernel = no_socket.kernel();
    EXPECT_EQ(nullptr, list_interfaces_from(&kernel));

    FakeKernel no_list;
    no_list.list_fails = true;
    // With an interface present, the null result can only come from the refused list request.
    no_list.entries.push_back(FakeEntry{"eth0"});
    kernel = no_list.kernel();
    EXPECT_EQ(nullptr, list_interfaces_from(&kernel));
    EXPECT_EQ(0, no_list.open_sockets);
}

// ---- The real kernel, in a namespace of our own. ----

class InterfacesNetnsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ENTER_FRESH_NETNS_OR_SKIP();
        REQUIRE_IP_TOOL_OR_SKIP();
    }
    // run_ip returns an empty text on success. A failed assertion leaves only this helper, so the
    // test itself carries on after it.
    void ip(const std::vector<std::string> &args)
    {
        ASSERT_EQ("", run_ip(args));
    }
};

TEST_F(InterfacesNetnsTest, ListsEveryInterfaceThatIsUpWithItsBroadcast)
{
    // Nine IPv4 interfaces are up, more than the first list buffer of two entries holds.
    ip({"link", "add", "name", "va", "type", "veth", "peer", "name", "vb"});
    ip({"addr", "add", "198.51.100.1/24", "dev", "va"});
    // A /25 would derive 198.51.100.255. The explicit .200 shows that the broadcast set on the
    // interface is used.
    ip({"addr", "add", "198.51.100.130/25", "broadcast", "198.51.100.200", "dev", "vb"});
    for (int i = 1; i <= 3; i++) {
        std::string a = "w" + std::to_string(i) + "a";
        std::string b = "w" + std::to_string(i) + "b";
        ip({"link", "add", "name", a, "type", "veth", "peer", "name", b});
        ip({"addr", "add", "198.51.100." + std::to_string(10 + i) + "/32", "dev", a});
        ip({"addr", "add", "198.51.100." + std::to_string(20 + i) + "/32", "dev", b});
    }
    ip({"link", "add", "name", "vdown", "type", "veth", "peer", "name", "vdown2"});
    ip({"addr", "add", "198.51.100.99/24", "dev", "vdown"});
    for (const char *up : {"va", "vb", "w1a", "w1b", "w2a", "w2b", "w3a", "w3b", "vdown2"})
        ip({"link", "set", up, "up"});

    NicList list(list_interfaces());
    ASSERT_NE(nullptr, list.records);
    std::map<std::string, std::string> broadcasts;
    for (const nic_info *n : list.all())
        broadcasts[n->name] = dotted(n->broadcast);
    // vdown is down; vdown2 is up but has no IPv4 address, so the kernel does not list it.
    const std::map<std::string, std::string> expected = {
        {"lo", "127.255.255.255"}, {"va", "198.51.100.255"}, {"vb", "198.51.100.200"},
        {"w1a", "198.51.100.11"},  {"w1b", "198.51.100.21"}, {"w2a", "198.51.100.12"},
        {"w2b", "198.51.100.22"},  {"w3a", "198.51.100.13"}, {"w3b", "198.51.100.23"},
    };
    EXPECT_EQ(expected, broadcasts);
    // The map would merge two records of the same name, so the number of records is checked as
    // well.
    EXPECT_EQ(expected.size(), list.all().size());

    const nic_info *va = list.named("va");
    ASSERT_NE(nullptr, va);
    EXPECT_EQ("198.51.100.1", dotted(va->address));
    EXPECT_EQ("255.255.255.0", dotted(va->netmask));
    EXPECT_EQ(ARPHRD_ETHER, va->hardware_address.sa_family);
    EXPECT_EQ(1500, va->mtu);
    const nic_info *lo = list.named("lo");
    ASSERT_NE(nullptr, lo);
    EXPECT_EQ("127.0.0.1", dotted(lo->address));
    EXPECT_EQ(ARPHRD_LOOPBACK, lo->hardware_address.sa_family);
}

// The loopback interface has to be taken down, or it would be listed; va has an address but is
// never brought up. The result is an array holding just the end mark.
TEST_F(InterfacesNetnsTest, AllInterfacesDownGiveAnEmptyListNotNull)
{
    ip({"link", "add", "name", "va", "type", "veth", "peer", "name", "vb"});
    ip({"addr", "add", "198.51.100.1/24", "dev", "va"});
    ip({"link", "set", "lo", "down"});
    NicList list(list_interfaces());
    ASSERT_NE(nullptr, list.records);
    EXPECT_EQ('\0', list.records[0].name[0]);
}

} // namespace
