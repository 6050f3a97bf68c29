// End-to-end tests: the built pravik against the stand-in server on loopback, comparing standard
// output, standard error and the exit status byte for byte. Runs that scan, that need a second
// loopback address or the default port happen in a private network namespace.

#include "tests/support/netns.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_responder.h"
#include "tests/tool/run_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// These fragments are the tool's messages, and the tables join them with + into the complete
// output of a run. {port} and {conf} stay in the text until run_case knows the real port and path;
// {list} is filled by the tests themselves with replace_all, because run_case does not know it.
const std::string kUsage = "Usage: pravik agent.conf (test|configure)\n";
const std::string kTry = "Trying to connect to Halvek server \"127.0.0.1\" on port {port} ...\n";
const std::string kOk = "Connecting to server: OK.\n";
const std::string kAllOk = "Test completed successfully. All OK.\n\n";
const std::string kNone = "Found no Halvek server willing to accept us, sorry.\n";
// Follows kNone in test mode; the configure row no_server ends after kNone without it.
const std::string kHint = "You may want to try 'configure' instead of 'test'.\n";
const std::string kRefused = "Halvek Server rejected us: No node configured for this agent\n";
const std::string kAdvice =
    "You may keep this agent configuration, but afterward you\n"
    "should log in to the Halvek server, and configure a Node.\n"
    "The name of that Node must be the same as the name specified\n"
    "in the configuration of this agent. The easiest way to do this, is to\n"
    "start this agent and let it check in. This will show a box in the\n"
    "web interface (under the configure tab) allowing you to add the newly\n"
    "checked in agent as a Node.\n";
// The space before the first line break of the verdict is part of the tool's output. Comparisons
// are byte for byte, so an editor that trims or joins such spaces breaks the tests.
const std::string kPartial = "This agent could only check in to some of specified servers.\n"
                             "\nTest completed with partial success \n"
                             "     -> Some, but not all servers accepted connection.\n\n";
// Constants in one file are initialised from top to bottom, so kAdvice has to stay above this
// line; moved below, it would still be unconstructed when it is appended here.
const std::string kAddNode = "It appears this agent is not yet configured on the Halvek Server.\n" +
                             kAdvice +
                             "\nTest completed with partial success -> Add node on server.\n\n";
const std::string kVersion = "Halvek Server does not support our protocol version. Upgrade the "
                             "Halvek Server, or downgrade the Halvek Agent.\n";
const std::string kNoKey = "Halvek Server does not support private key authentication.  Upgrade "
                           "the Halvek Server.\n";
const std::string kNoName = "Agent name not specified in {conf}.\nWill use IP address as agent "
                            "name \"127.0.0.1\"\n";
// No line break at the end: the tool waits for the answer on the same line, and input from a pipe
// is not echoed, so whatever it prints next follows the closing space directly.
const std::string kAskScan =
    "This Halvek agent is already configured to check in to the Halvek server:\n"
    "\"{list}\", do you want to scan for the Halvek server anyway? (y/N) ";
const std::string kAskUpdate = "Do you want to update the configuration file of this Halvek "
                               "agent\nwith the above information? (y/N) ";
// The spelling matches the tool's output letter for letter; changing it here alone makes the
// comparisons fail.
const std::string kUpdated = "Updating \"{conf}\" ...\nConfiguration succesfully updated.\n";

// The block starts and ends with a blank line of its own, so callers put it straight after a
// heading that ends in a line break and add the next question without a separator.
std::string summary(const std::string &servers, const std::string &name, const std::string &domain)
{
    return "\nHalvek server name: \"" + servers + "\"\nHalvek agent name: \"" + name +
           "\"\nHalvek agent domain: \"" + domain + "\"\n\n";
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not expanded again. The searched text must not be empty: an empty one matches at
    // every position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The leading 0 marks the number as octal for a reader that detects the base from the prefix:
// 40000 becomes 0116100. The buffer has room for the 11 octal digits of a 32-bit value with the
// prefix and the terminator.
std::string octal(unsigned n)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0%o", n);
    return buf;
}

// Same idea with the 0x prefix: 40000 becomes 0x9C40.
std::string hexadecimal(unsigned n)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", n);
    return buf;
}

// The agent's request for the name "a" and the domain "." as the server receives it, and the
// acknowledgement of an offer.
const std::string kRequestHex = "60 80 02 02 02 03 A1 80 04 01 61 04 01 2E 04 00 01 01 01 01 01 "
                                "01 01 01 01 00 00 00 00";
const std::string kAckHex = "62 80 00 00";

// A complete configuration with one server, used where the settings themselves are not the
// subject. With name and domain both present, no name message appears and an update writes back
// the same values.
const char kConfig[] = "# agent settings\nserver_list=127.0.0.1\nserver_port={port}\nname=a\n"
                       "domain=.\n";

// One row of a table, filled by position, so the order of the members is part of every row. The
// members with defaults stand last, which lets most rows stop after the exit status; a new member
// without a default would have to be added to the rows too.
struct ToolCase {
    std::string name;
    std::vector<std::string> args; // after the program; {conf} is the configuration path
    std::string config;            // "" for no file; {port} and friends are filled in
    std::vector<std::string> standin; // its options; empty: none is started
    // The whole standard input of the tool, one line for each question. In configure mode "n\ny\n"
    // declines the scan and accepts the update; an empty string is end of input at the first
    // question.
    std::string input;
    std::string out;
    std::string err;
    int status;
    std::string after = "="; // the file afterwards; "=" for unchanged
    // Called after the configuration is written and before the tool starts, so it can put
    // obstacles next to the file, such as a directory under the backup name.
    std::function<void(const TempDir &)> setup = nullptr;
};

const std::vector<std::string> kTest = {"{conf}", "test"};
const std::vector<std::string> kConfigure = {"{conf}", "configure"};

std::string standin_port_texts(std::string text, uint16_t port)
{
    text = replace_all(text, "{hexport}", hexadecimal(port));
    text = replace_all(text, "{octport}", octal(port));
    text = replace_all(text, "{wrapport}", std::to_string(port + 65536));
    text = replace_all(text, "{negport}", "-" + std::to_string(65536 - port));
    return replace_all(text, "{port}", std::to_string(port));
}

// Runs one case in dir; the stand-in listens on 127.0.0.1 and a free port.
void run_case(const ToolCase &c, const TempDir &dir)
{
    // Adds the row's name to each failure below, which would otherwise point to the same few lines
    // for every row.
    SCOPED_TRACE(c.name);
    std::string conf = dir.path("agent.conf");
    std::unique_ptr<Standin> server;
    uint16_t port = 0;
    if (!c.standin.empty()) {
        server.reset(new Standin(dir.path("record"), c.standin));
        port = server->port();
        // A fatal failure returns from this function only, so run_table still goes on with the
        // next row.
        ASSERT_NE(0, port) << "the stand-in server did not start";
    }
    std::string config = standin_port_texts(c.config, port);
    // A row without a configuration leaves the file missing, which is what the rows about creating
    // it rely on.
    if (!c.config.empty())
        dir.write("agent.conf", config);
    if (c.setup)
        c.setup(dir);
    std::vector<std::string> argv = {PRAVIK_BINARY};
    // Only {conf} is replaced in arguments. The rest reaches the tool as written, so "%s%n" stays
    // "%s%n" and "{conf}.d" names a neighbour of the configuration file.
    for (const std::string &a : c.args)
        argv.push_back(replace_all(a, "{conf}", conf));
    ProgramRun run = run_program(argv, c.input);
    auto fill = [&](const std::string &text) {
        return replace_all(standin_port_texts(text, port), "{conf}", conf);
    };
    EXPECT_EQ(fill(c.out), run.out);
    EXPECT_EQ(fill(c.err), run.err);
    EXPECT_EQ(c.status, run.status);
    // The file is compared even when a row expects a failure. "=" compares with the filled-in text
    // that was written, not with the template, because the template still holds placeholders.
    if (!c.config.empty()) {
        EXPECT_EQ(c.after == "=" ? config : fill(c.after), dir.read("agent.conf"));
    }
}

void run_table(const std::vector<ToolCase> &cases)
{
    for (const ToolCase &c : cases) {
        // A new directory for each row, so that no configuration, backup or record of an earlier
        // row can influence the next one.
        TempDir dir;
        run_case(c, dir);
    }
}

std::vector<std::string> answer(const std::string &modes, int connections,
                                std::vector<std::string> more = {})
{
    std::vector<std::string> options = {"--answer", modes, "--connections",
                                        std::to_string(connections)};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The port is a text and goes in unchecked, so a row can pass a placeholder such as {hexport} as
// well as "abc". The order of the lines matters to rows that compare the file afterwards, since a
// rewrite keeps existing lines in place.
std::string config_with(const std::string &list, const std::string &port = "{port}",
                        const std::string &rest = "name=a\ndomain=.\n")
{
    return "server_list=" + list + "\nserver_port=" + port + "\n" + rest;
}

// Wrong arguments are reported on standard error with nothing on standard output, and no
// configuration is needed to get there. Operations are matched with their case, so "Test" is
// unknown, and an unknown name is printed back literally, format characters included.
TEST(DriverTest, ArgumentErrors)
{
    const std::string wrong_count = "Invalid number of arguments\n" + kUsage;
    run_table({
        {"no_arguments", {}, "", {}, "", "", wrong_count, 1},
        {"one_argument", {"{conf}"}, "", {}, "", "", wrong_count, 1},
        {"three_arguments", {"{conf}", "test", "x"}, "", {}, "", "", wrong_count, 1},
        {"unknown_operation", {"{conf}", "Test"}, "", {}, "", "",
         "Operation \"Test\" not implemented\n" + kUsage, 1},
        {"empty_operation", {"{conf}", ""}, "", {}, "", "",
         "Operation \"\" not implemented\n" + kUsage, 1},
        {"operation_with_format", {"{conf}", "%s%n"}, "", {}, "", "",
         "Operation \"%s%n\" not implemented\n" + kUsage, 1},
    });
}

// Unlike argument errors, these messages go to standard output. A missing file is offered for
// creation: "n" ends with the original open error, end of input with an error of the prompt, and
// "y" continues with empty settings, which means no server to try and exit status 0.
TEST(DriverTest, ConfigurationFileErrors)
{
    const std::string ask =
        "The configuration file {conf} does not seem to exist, create one? (y/n) ";
    run_table({
        {"missing_declined", kTest, "", {}, "n\n",
         ask + "Could not open configuration file {conf}: No such file or directory\n", "", 1},
        {"missing_end_of_input", kTest, "", {}, "",
         ask + "Error from input_line: fgets returned error\n", "", 1},
        {"missing_accepted", kTest, "", {}, "y\n", ask + kNone + kHint, "", 0},
        {"directory", {"{conf}.d", "test"}, "", {}, "", "Error reading {conf}.d: Is a directory\n",
         "", 1, "=", [](const TempDir &dir) { mkdir(dir.path("agent.conf.d").c_str(), 0700); }},
    });
}

// Every verdict of test mode, and the answers that count for nothing.
TEST(DriverTest, TestModeVerdicts)
{
    const std::string two = "127.0.0.1,127.0.0.1";
    // Acceptances and refusals decide the verdict, and other failures are printed but do not
    // count: offer with nack is partial, offer with a failure is still all OK, nack with a failure
    // asks for a node, and failures alone give no server. Each verdict exits with status 0.
    run_table({
        {"all_ok", kTest, kConfig, answer("offer", 1), "", kTry + kOk + "\n" + kAllOk, "", 0},
        {"partial", kTest, config_with(two), answer("offer,nack", 2), "",
         kTry + kOk + kTry + kRefused + "\n" + kPartial, "", 0},
        {"refused_only", kTest, kConfig, answer("nack", 1), "", kTry + kRefused + "\n" + kAddNode,
         "", 0},
        {"no_server", kTest, kConfig, answer("wrong-answer", 1), "",
         kTry + "Halvek Server using incompatible protocol\n\n" + kNone + kHint, "", 0},
        {"ok_and_failure", kTest, config_with(two), answer("offer,offer-no-key", 2), "",
         kTry + kOk + kTry + kNoKey + "\n" + kAllOk, "", 0},
        {"refused_and_failure", kTest, config_with(two), answer("close,nack", 2), "",
         kTry + "Peer closed connection unexpectedly\n" + kTry + kRefused + "\n" + kAddNode, "",
         0},
        {"every_server_fails", kTest, config_with(two), answer("definite-offer,close", 2), "",
         kTry + "Definite length read in read_server_offers_incomplete\n" + kTry +
             "Peer closed connection unexpectedly\n\n" + kNone + kHint,
         "", 0},
        {"offer_with_unknown_values", kTest, kConfig, answer("offer-extra", 1), "",
         kTry + kOk + "\n" + kAllOk, "", 0},
        {"refusal_with_format", kTest, kConfig, answer("nack", 1, {"--reason", "%s %d %n"}), "",
         kTry + "Halvek Server rejected us: %s %d %n\n\n" + kAddNode, "", 0},
    });
}

// Offers at the edges of the compatible versions; an incompatible one gets no acknowledgement.
TEST(DriverTest, VersionBounds)
{
    // The accepted range is 512 to 767, that is 0x200 to 0x2FF, so the high byte must be 2. 511
    // and 768 lie just outside, 515 is the version the agent itself sends, and 0 and 65535 are the
    // ends of a 16-bit value.
    for (int version : {512, 515, 767, 511, 768, 0, 65535}) {
        SCOPED_TRACE(version);
        bool compatible = version >= 512 && version <= 767;
        TempDir dir;
        ToolCase c = {"version", kTest, kConfig,
                      answer("offer", 1, {"--version", std::to_string(version)}), "",
                      compatible ? kTry + kOk + "\n" + kAllOk
                                 : kTry + kVersion + "\n" + kNone + kHint,
                      "", 0};
        run_case(c, dir);
        // The request leaves before the server's version is known, so it is expected for every
        // version; the acknowledgement follows only a compatible offer.
        std::vector<std::string> expected = {kRequestHex};
        if (compatible)
            expected.push_back(kAckHex);
        std::vector<std::string> chunks;
        std::string record = read_file(dir.path("record"));
        std::istringstream lines(record);
        std::string line;
        while (std::getline(lines, line)) {
            // A received chunk is logged with its bytes after the first colon and a space, hence
            // the 2. Comparing the whole list also catches an acknowledgement sent after an
            // incompatible offer.
            if (line.rfind("recv ", 0) == 0)
                chunks.push_back(line.substr(line.find(':') + 2));
        }
        EXPECT_EQ(expected, chunks);
    }
}

TEST(DriverTest, ServerListsAndPorts)
{
    run_table({
        {"no_server_list", kTest, "server_port=1\nname=a\n", {}, "", kNone + kHint, "", 0},
        {"empty_server_list", kTest, config_with(""), {}, "", kNone + kHint, "", 0},
        {"leading_comma", kTest, config_with(",127.0.0.1"), {}, "", kNone + kHint, "", 0},
        {"empty_element_ends_list", kTest, config_with("127.0.0.1,,127.0.0.2"), answer("offer", 1),
         "", kTry + kOk + "\n" + kAllOk, "", 0},
        {"trailing_comma", kTest, config_with("127.0.0.1,"), answer("offer", 1), "",
         kTry + kOk + "\n" + kAllOk, "", 0},
        {"hexadecimal_port", kTest, config_with("127.0.0.1", "{hexport}"), answer("offer", 1), "",
         kTry + kOk + "\n" + kAllOk, "", 0},
        {"octal_port", kTest, config_with("127.0.0.1", "{octport}"), answer("offer", 1), "",
         kTry + kOk + "\n" + kAllOk, "", 0},
        {"port_above_65535_wraps", kTest, config_with("127.0.0.1", "{wrapport}"),
         answer("offer", 1), "", kTry + kOk + "\n" + kAllOk, "", 0},
        {"negative_port_wraps", kTest, config_with("127.0.0.1", "{negport}"), answer("offer", 1),
         "", kTry + kOk + "\n" + kAllOk, "", 0},
        {"port_with_space_sign_and_tail", kTest, config_with("127.0.0.1", " \t+{port}th"),
         answer("offer", 1), "", kTry + kOk + "\n" + kAllOk, "", 0},
        {"port_without_digits_is_0", kTest, config_with("127.0.0.1", "abc"), {}, "",
         "Trying to connect to Halvek server \"127.0.0.1\" on port 0 ...\n"
         "Error connecting: Connection refused\n\n" +
             kNone + kHint,
         "", 0},
    });
}

TEST(DriverTest, AgentNameFromTheConnection)
{
    // An empty name counts as a missing one. The last row shows that the message depends on an
    // established connection: without one there is no local address to use as a name, and only the
    // connection error appears.
    run_table({
        {"name_missing", kTest, config_with("127.0.0.1", "{port}", "domain=.\n"),
         answer("offer", 1), "", kTry + kNoName + kOk + "\n" + kAllOk, "", 0},
        {"name_empty", kTest, config_with("127.0.0.1", "{port}", "name=\n"), answer("nack", 1), "",
         kTry + kNoName + kRefused + "\n" + kAddNode, "", 0},
        {"no_name_message_without_connection", kTest,
         config_with("127.0.0.1", "abc", "domain=.\n"), {}, "",
         "Trying to connect to Halvek server \"127.0.0.1\" on port 0 ...\n"
         "Error connecting: Connection refused\n\n" +
             kNone + kHint,
         "", 0},
    });
}

// configure with servers configured and the scan declined.
TEST(DriverTest, ConfigureModeWithoutScan)
{
    const std::string two = "127.0.0.1,127.0.0.1";
    // Declining the scan prints a line break after the question, while accepting it or reaching
    // end of input does not. The row first_question_unanswered therefore builds the question
    // without it.
    const std::string ask_one = replace_all(kAskScan, "{list}", "127.0.0.1") + "\n";
    const std::string ask_two = replace_all(kAskScan, "{list}", two) + "\n";
    const std::string working = "Found the following working settings:\n";
    // The comment and the unrelated key sit between and around the known keys, to show that a
    // rewrite changes values in place and leaves the other lines where they were.
    const std::string config = "# keep\nserver_list=" + two + "\nserver_port={port}\nname=a\n" +
                               "other=1\ndomain=.\n";
    // rename() cannot put a file over a directory, so the step that moves the configuration to its
    // backup name fails. The row that uses this expects exit status 1 and an unchanged file.
    auto bak_directory = [](const TempDir &dir) {
        mkdir(dir.path("agent.conf.bak").c_str(), 0700);
        dir.write("agent.conf.bak/x", "x");
    };
    // The new server list keeps servers that accepted or refused the agent and drops those that
    // failed: "offer,close" shrinks two entries to one, "nack,offer" keeps both. "y" and "yes"
    // accept the update, while a capital "Y" declines it. Keys missing from the file are appended,
    // as the name is in empty_domain_becomes_dot.
    run_table({
        {"update_keeps_other_lines", kConfigure, config, answer("offer,close", 2), "n\ny\n",
         ask_two + kTry + kOk + kTry + "Peer closed connection unexpectedly\n\n" + working +
             summary("127.0.0.1", "a", ".") + kAskUpdate + kUpdated,
         "", 0,
         "# keep\nserver_list=127.0.0.1\nserver_port={port}\nname=a\nother=1\ndomain=.\n"},
        {"some_refused", kConfigure, config_with(two), answer("nack,offer", 2), "N\ny\n",
         ask_two + kTry + kRefused + kTry + kOk + "\n" +
             "This agent could only check in to some of specified servers.\n\n" + working +
             summary(two, "a", ".") + kAskUpdate + kUpdated,
         "", 0},
        {"refused_only", kConfigure, kConfig, answer("nack", 1), "\ny\n",
         ask_one + kTry + kRefused + "\n" +
             "Found the following settings, but it appears this agent is not \n" +
             "yet configured on the Halvek Server.\n" + kAdvice + summary("127.0.0.1", "a", ".") +
             kAskUpdate + kUpdated,
         "", 0},
        {"no_server", kConfigure, kConfig, answer("wrong-answer", 1), "n\n",
         ask_one + kTry + "Halvek Server using incompatible protocol\n\n" + kNone, "", 0},
        {"empty_domain_becomes_dot", kConfigure, config_with("127.0.0.1", "{port}", "domain=\n"),
         answer("offer", 1), "n\nyes\n",
         ask_one + kTry + kNoName + kOk + "\n" + working + summary("127.0.0.1", "127.0.0.1", ".") +
             kAskUpdate + kUpdated,
         "", 0, "server_list=127.0.0.1\nserver_port={port}\ndomain=.\nname=127.0.0.1\n"},
        {"update_declined_with_capital", kConfigure, kConfig, answer("offer", 1), "n\nY\n",
         ask_one + kTry + kOk + "\n" + working + summary("127.0.0.1", "a", ".") + kAskUpdate, "",
         0},
        {"first_question_unanswered", kConfigure, kConfig, {}, "",
         replace_all(kAskScan, "{list}", "127.0.0.1") + "fgets returned error", "", 1},
        {"second_question_unanswered", kConfigure, kConfig, answer("offer", 1), "n\n",
         ask_one + kTry + kOk + "\n" + working + summary("127.0.0.1", "a", ".") + kAskUpdate +
             "fgets returned error",
         "", 1},
        {"rewrite_fails", kConfigure, kConfig, answer("offer", 1), "n\ny\n",
         ask_one + kTry + kOk + "\n" + working + summary("127.0.0.1", "a", ".") + kAskUpdate +
             "Updating \"{conf}\" ...\nError: Could not rename {conf} to {conf}.bak: Is a "
             "directory\n",
         "", 1, "=", bak_directory},
    });
}

TEST(DriverTest, RequestAndAcknowledgementEachLeaveInOneSegment)
{
    TempDir dir;
    Standin server(dir.path("record"), answer("offer", 1));
    ASSERT_NE(0, server.port());
    dir.write("agent.conf", config_with("127.0.0.1", std::to_string(server.port())));
    ProgramRun run = run_program({PRAVIK_BINARY, dir.path("agent.conf"), "test"});
    EXPECT_EQ(0, run.status);
    // Each line of the record is one recv() of the server: the request arrived whole in one, the
    // acknowledgement in the next.
    EXPECT_EQ((std::vector<std::string>{kRequestHex, kAckHex}), server.received(1));
    // The decoded request is directly followed by the line about the reply, so nothing else was
    // logged between them. "testing 1" is what the server sees of test mode.
    EXPECT_NE(std::string::npos,
              server.record().find("client version 515 name \"a\" domain \".\" testing 1\nsent"));
}

// Standard output reaches a pipe before each wait: the probe line is there while the server is
// still silent.
TEST(DriverTest, ProgressIsFlushedBeforeEachProbe)
{
    TempDir dir;
    // With "hold" the server takes the request and stays silent, which keeps the tool waiting
    // while its output is inspected.
    Standin server(dir.path("record"), answer("hold", 1));
    ASSERT_NE(0, server.port());
    std::string port = std::to_string(server.port());
    dir.write("agent.conf", config_with("127.0.0.1", port));
    // Runs beside the test, since run_program would return only after the tool has ended and could
    // not show what was printed before that.
    Program tool({PRAVIK_BINARY, dir.path("agent.conf"), "test"}, "");
    std::string line = "Trying to connect to Halvek server \"127.0.0.1\" on port " + port + " ...\n";
    // Once the server holds the request, the tool is waiting for the answer.
    bool held = false;
    // Polls the record every 10 ms for up to 10 seconds. The decoded request is the sign that the
    // tool has got past its probe line and its own sending.
    for (int64_t end = steady_ms() + 10000; !held && steady_ms() < end; usleep(10000))
        held = read_file(dir.path("record")).find("client version") != std::string::npos;
    ASSERT_TRUE(held);
    EXPECT_TRUE(tool.collect(steady_ms() + 10000, line)) << tool.so_far().out;
    // Equality, not a search: up to this point the probe line is the complete output.
    EXPECT_EQ(line, tool.so_far().out);
    server.record(); // stops the server, which ends the connection
    // Has to come after the server is stopped; before that the tool would still be waiting for an
    // answer. The closed connection then counts as a failure, which leaves no server and status 0.
    ProgramRun run = tool.finish(steady_ms() + 10000);
    EXPECT_EQ(line + "Peer closed connection unexpectedly\n\n" + kNone + kHint, run.out);
    EXPECT_EQ(0, run.status);
}

// Each test gets its own network namespace, so the fixed port 3241, added addresses and a disabled
// loopback cannot collide with the machine or with another test. A skip raised in SetUp keeps the
// test body from running.
class DriverNetnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ENTER_FRESH_NETNS_OR_SKIP();
    }
};

// Two servers on the default port at two loopback addresses, no agent name: each connection's
// local address is announced, and the second one is reported and written back.
TEST_F(DriverNetnsTest, AgentNameFromTheLastOfTwoServers)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    ASSERT_EQ("", run_ip({"addr", "add", "127.0.0.2/32", "dev", "lo"}));
    TempDir dir;
    Standin first(dir.path("record1"), answer("offer", 1, {"--port", "3241"}));
    Standin second(dir.path("record2"),
                   answer("offer", 1, {"--port", "3241", "--bind", "127.0.0.2"}));
    ASSERT_EQ(3241, first.port());
    ASSERT_EQ(3241, second.port());
    std::string conf = dir.path("agent.conf");
    // No port, name or domain: the tool falls back to port 3241 and takes the name from each
    // connection.
    dir.write("agent.conf", "server_list=127.0.0.1,127.0.0.2\n");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "n\ny\n");
    std::string announce = "Agent name not specified in " + conf +
                           ".\nWill use IP address as agent name \"";
    std::string expected =
        "This Halvek agent is already configured to check in to the Halvek server:\n"
        "\"127.0.0.1,127.0.0.2\", do you want to scan for the Halvek server anyway? (y/N) \n"
        "Trying to connect to Halvek server \"127.0.0.1\" on port 3241 ...\n" +
        announce + "127.0.0.1\"\n" + kOk +
        "Trying to connect to Halvek server \"127.0.0.2\" on port 3241 ...\n" + announce +
        "127.0.0.2\"\n" + kOk + "\nFound the following working settings:\n" +
        summary("127.0.0.1,127.0.0.2", "127.0.0.2", ".") + kAskUpdate + "Updating \"" + conf +
        "\" ...\nConfiguration succesfully updated.\n";
    EXPECT_EQ(expected, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);
    // The port was never configured, so it is not written either.
    EXPECT_EQ("server_list=127.0.0.1,127.0.0.2\ndomain=.\nname=127.0.0.2\n", dir.read("agent.conf"));
    // The servers were sent an empty domain; the "." in the summary and in the file is filled in
    // after the probes.
    EXPECT_NE(std::string::npos, first.record().find("name \"127.0.0.1\" domain \"\""));
    EXPECT_NE(std::string::npos, second.record().find("name \"127.0.0.2\" domain \"\""));
}

// A configured localhost is scanned for without asking; the servers found are probed.
TEST_F(DriverNetnsTest, ScanForLocalhost)
{
    TempDir dir;
    Standin server(dir.path("record"), answer("offer", 1));
    ASSERT_NE(0, server.port());
    UdpResponder responder(server.port(), {{ipv4("127.0.0.1"), discovery_reply()}});
    ASSERT_EQ("", responder.error());
    std::string port = std::to_string(server.port());
    std::string conf = dir.path("agent.conf");
    dir.write("agent.conf", "server_list=localhost\nserver_port=" + port + "\nname=a\n");
    // A single answer is enough here, because the question about scanning is skipped and only the
    // update is asked for.
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "y\n");
    EXPECT_EQ("Will scan for a Halvek Server listening on port " + port + "...\n" +
                  "Found Halvek server \"127.0.0.1\"\n\n" +
                  "Trying to connect to Halvek server \"127.0.0.1\" on port " + port + " ...\n" +
                  kOk + "\nFound the following working settings:\n" +
                  summary("127.0.0.1", "a", ".") + kAskUpdate + "Updating \"" + conf +
                  "\" ...\nConfiguration succesfully updated.\n",
              run.out);
    EXPECT_EQ(0, run.status);
    // The found address replaces "localhost" in its own line, and the missing domain is appended.
    EXPECT_EQ("server_list=127.0.0.1\nserver_port=" + port + "\nname=a\ndomain=.\n",
              dir.read("agent.conf"));
}

TEST_F(DriverNetnsTest, ScanThatFails)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    // With loopback down the new namespace has no route at all, so sending the discovery broadcast
    // fails at once with "Network is unreachable".
    ASSERT_EQ("", run_ip({"link", "set", "lo", "down"}));
    TempDir dir;
    std::string conf = dir.path("agent.conf");
    dir.write("agent.conf", "server_list=10.1.1.1\n");
    ProgramRun run = run_program({PRAVIK_BINARY, conf, "configure"}, "y\n");
    // The scan was accepted, so its first line follows the question without a line break. The send
    // error ends the run with status 1 before any server is probed.
    EXPECT_EQ(replace_all(kAskScan, "{list}", "10.1.1.1") +
                  "Will scan for a Halvek Server listening on port 3241...\n"
                  "UDP send failed (Network is unreachable)\n",
              run.out);
    EXPECT_EQ(1, run.status);
}

} // namespace
