// End-to-end tests of the configure scan: the built pravik finds stand-in servers by discovery
// and probes them. Every test runs in a private network namespace, since the tool broadcasts;
// each makes one discovery, which lasts at least three seconds.

#include "tests/support/netns.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/run_tool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kScan = "Will scan for a Halvek Server listening on port 3241...\n";
const std::string kOk = "Connecting to server: OK.\n";
const std::string kAskUpdate = "Do you want to update the configuration file of this Halvek "
                               "agent\nwith the above information? (y/N) ";

std::string found(const std::vector<std::string> &servers)
{
    std::string text;
    for (const std::string &s : servers)
        text += "Found Halvek server \"" + s + "\"\n";
    return text + "\n";
}

std::string trying(const std::string &server)
{
    return "Trying to connect to Halvek server \"" + server + "\" on port 3241 ...\n";
}

std::string summary(const std::string &servers, const std::string &name)
{
    return "\nHalvek server name: \"" + servers + "\"\nHalvek agent name: \"" + name +
           "\"\nHalvek agent domain: \".\"\n\n";
}

// The lines of a stand-in record that start with prefix.
std::vector<std::string> lines_starting(const std::string &record, const std::string &prefix)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < record.size()) {
        size_t end = record.find('\n', at);
        std::string line = record.substr(at, end == std::string::npos ? end : end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        at = end == std::string::npos ? record.size() : end + 1;
    }
    return lines;
}

class ConfigureScanTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ENTER_FRESH_NETNS_OR_SKIP();
    }
    void ip(const std::vector<std::string> &args)
    {
        ASSERT_EQ("", run_ip(args));
    }
    TempDir dir;
};

// No server list: the scan starts without a question. One stand-in answers for three loopback
// addresses, with malformed and repeated replies among them; the servers found are probed in the
// order they first answered, and the file gets the two that answered the probe.
TEST_F(ConfigureScanTest, WithoutAServerListScansAndKeepsTheServersThatAnswer)
{
    Standin server(dir.path("record"),
                   {"--bind", "0.0.0.0", "--port", "3241", "--answer", "offer,nack,close",
                    "--connections", "3", "--discovery",
                    "reply@127.0.0.3,short@127.0.0.9,reply16@127.0.0.2,wrong-type@127.0.0.8,"
                    "wrong-magic@127.0.0.7,reply@127.0.0.3,reply@127.0.0.4"});
    ASSERT_EQ(3241, server.port());
    std::string conf = dir.path("agent.conf");
    dir.write("agent.conf", "name=agent1\n");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "y\n");
    EXPECT_EQ(kScan + found({"127.0.0.3", "127.0.0.2", "127.0.0.4"}) + trying("127.0.0.3") + kOk +
                  trying("127.0.0.2") +
                  "Halvek Server rejected us: No node configured for this agent\n" +
                  trying("127.0.0.4") + "Peer closed connection unexpectedly\n" +
                  "\nThis agent could only check in to some of specified servers.\n\n"
                  "Found the following working settings:\n" +
                  summary("127.0.0.3,127.0.0.2", "agent1") + kAskUpdate + "Updating \"" + conf +
                  "\" ...\nConfiguration succesfully updated.\n",
              run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("name=agent1\ndomain=.\nserver_list=127.0.0.3,127.0.0.2\n", dir.read("agent.conf"));

    // One request per pass, broadcast on lo, each answered with all seven replies.
    std::string record = server.record();
    std::vector<std::string> requests = lines_starting(record, "datagram ");
    ASSERT_EQ(3u, requests.size()) << record;
    for (const std::string &r : requests)
        EXPECT_NE(std::string::npos,
                  r.find(" to 127.255.255.255 20: 12 34 56 78 00 00 18 27 00 00 00 05 00 00 00 "
                         "01 99 D7 2A 48"))
            << r;
    EXPECT_EQ(21u, lines_starting(record, "discovery reply ").size());
}

// An empty server list is scanned for without asking, too; with nobody answering nothing is tried.
TEST_F(ConfigureScanTest, EmptyServerListAndNoAnswer)
{
    std::string conf = dir.path("agent.conf");
    dir.write("agent.conf", "server_list=\nname=a\n");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "");
    EXPECT_EQ(kScan + "\nFound no Halvek server willing to accept us, sorry.\n", run.out);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("server_list=\nname=a\n", dir.read("agent.conf"));
}

// Another server configured: the tool asks first. Told yes, it broadcasts on a real interface;
// the stand-in behind the veth link answers for two addresses there and accepts both probes.
TEST_F(ConfigureScanTest, WithAnotherServerListAsksThenScansARealInterface)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    Netns peer;
    ASSERT_TRUE(peer.ok()) << peer.error();
    ip({"link", "add", "name", "va", "type", "veth", "peer", "name", "vb"});
    ip({"link", "set", "vb", "netns", peer.path()});
    ip({"addr", "add", "198.51.100.1/24", "dev", "va"});
    ip({"link", "set", "va", "up"});
    std::unique_ptr<Standin> server;
    {
        NetnsScope in_peer(peer);
        ASSERT_TRUE(in_peer.ok());
        ip({"addr", "add", "198.51.100.2/24", "dev", "vb"});
        ip({"addr", "add", "198.51.100.3/24", "dev", "vb"});
        ip({"link", "set", "vb", "up"});
        ASSERT_EQ("", wait_link_ready("vb"));
        server.reset(new Standin(dir.path("record"),
                                 {"--bind", "0.0.0.0", "--port", "3241", "--answer", "offer",
                                  "--connections", "2", "--discovery-listen", "198.51.100.255",
                                  "--discovery", "reply@198.51.100.3,reply@198.51.100.2"}));
    }
    ASSERT_EQ("", wait_link_ready("va"));
    ASSERT_EQ(3241, server->port());
    std::string conf = dir.path("agent.conf");
    dir.write("agent.conf", "server_list=halvek-old\nname=a\ndomain=.\n");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "y\ny\n");
    EXPECT_EQ("This Halvek agent is already configured to check in to the Halvek server:\n"
              "\"halvek-old\", do you want to scan for the Halvek server anyway? (y/N) " +
                  kScan + found({"198.51.100.3", "198.51.100.2"}) + trying("198.51.100.3") + kOk +
                  trying("198.51.100.2") + kOk + "\nFound the following working settings:\n" +
                  summary("198.51.100.3,198.51.100.2", "a") + kAskUpdate + "Updating \"" + conf +
                  "\" ...\nConfiguration succesfully updated.\n",
              run.out);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("server_list=198.51.100.3,198.51.100.2\nname=a\ndomain=.\n", dir.read("agent.conf"));
    std::string record = server->record();
    std::vector<std::string> requests = lines_starting(record, "datagram ");
    ASSERT_EQ(3u, requests.size()) << record;
    for (const std::string &r : requests)
        EXPECT_EQ(0u, r.find("datagram from 198.51.100.1:")) << r;
}

} // namespace
