// tool/driver.cpp: one pass from the arguments to the exit status.
// The order of every console line is fixed here; the units below return texts and print nothing
// (except the questions). Standard output is flushed before each probe and each question, so a
// person reading through a pipe sees what the tool is waiting for.

#include "tool/driver.h"

#include "discovery/discover.h"
#include "os/tcp_socket.h"
#include "protocol/server_probe.h"
#include "tool/agent_config.h"
#include "tool/prompts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Positions in agent_config_keys.
enum { KEY_DOMAIN, KEY_NAME, KEY_PORT, KEY_LIST };

constexpr uint16_t DEFAULT_PORT = 3241;

const char *const NODE_ADVICE[] = {
    "You may keep this agent configuration, but afterward you",
    "should log in to the Halvek server, and configure a Node.",
    "The name of that Node must be the same as the name specified",
    "in the configuration of this agent. The easiest way to do this, is to",
    "start this agent and let it check in. This will show a box in the",
    "web interface (under the configure tab) allowing you to add the newly",
    "checked in agent as a Node.",
};

void print_line(const char *text)
{
    printf("%s\n", text ? text : "");
}

void print_node_advice()
{
    for (const char *line : NODE_ADVICE)
        print_line(line);
}

char *copy_text(const char *text)
{
    return text ? strdup(text) : nullptr;
}

// The base prefix is detected (0x hexadecimal, leading 0 octal); a negative value wraps and only
// the low 16 bits count, so -1 is 65535 and 70000 is 4464.
uint16_t port_from_text(const char *text)
{
    if (!text)
        return DEFAULT_PORT;
    return static_cast<uint16_t>(strtol(text, nullptr, 0));
}

// A name_list from a comma-separated text: every comma becomes a terminator, and one more ends
// the list, so an empty element (",a" or "a,,b") ends it early. Null when memory runs out.
char *name_list_from(const char *list)
{
    size_t length = list ? strlen(list) : 0;
    char *names = static_cast<char *>(malloc(length + 2));
    if (!names)
        return nullptr;
    if (length)
        memcpy(names, list, length);
    names[length] = '\0';
    names[length + 1] = '\0';
    for (size_t i = 0; i < length; i++) {
        if (names[i] == ',')
            names[i] = '\0';
    }
    return names;
}

bool is_yes(const char *answer)
{
    return answer[0] == 'y';
}

// Everything the run owns; released on every way out.
struct run_state {
    char *servers = nullptr;          // the name_list being tried
    char *accepted_servers = nullptr; // names of servers with status 0 or 1, comma-separated
    char *reported_agent_name = nullptr;
    char *old_name = nullptr;         // table values replaced before the rewrite
    char *old_list = nullptr;
    char *rewritten[4] = {};          // the table's values handed to the rewrite, which only
                                      // sets them to null
    ~run_state()
    {
        for (size_t i = 0; i < 4; i++) {
            char *value = agent_config_keys[i].value ? agent_config_keys[i].value : rewritten[i];
            if (value != accepted_servers && value != reported_agent_name)
                free(value);
            agent_config_keys[i].value = nullptr;
        }
        free(servers);
        free(accepted_servers);
        free(reported_agent_name);
        free(old_name);
        free(old_list);
    }
};

bool append_server(char **accepted, const char *server)
{
    size_t old = *accepted ? strlen(*accepted) : 0;
    size_t extra = strlen(server) + (*accepted ? 1 : 0);
    char *grown = static_cast<char *>(realloc(*accepted, old + extra + 1));
    if (!grown)
        return false;
    if (old)
        grown[old++] = ',';
    strcpy(grown + old, server);
    *accepted = grown;
    return true;
}

// Asks a yes/no question. Returns 1 for yes, 0 for no, -1 when the answer could not be read
// (the error text has then been printed, without a line end).
int ask_yes_no()
{
    char answer[8];
    const char *e = input_line(answer, sizeof answer, "(y/N) ");
    if (e) {
        fputs(e, stdout);
        return -1;
    }
    return is_yes(answer) ? 1 : 0;
}

} // namespace

void print_usage()
{
    fputs("Usage: pravik agent.conf (test|configure)\n", stderr);
}

int run_pravik(int argc, char **argv)
{
    const char *e = socket_subsystem_start();
    if (e) {
        fprintf(stderr, "Error starting socket subsystem: %s\n", e);
        return 1;
    }
    if (argc != 3) {
        fputs("Invalid number of arguments\n", stderr);
        print_usage();
        return 1;
    }
    const char *path = argv[1];
    bool configure;
    if (strcmp(argv[2], "test") == 0) {
        configure = false;
    } else if (strcmp(argv[2], "configure") == 0) {
        configure = true;
    } else {
        fprintf(stderr, "Operation \"%s\" not implemented\n", argv[2]);
        print_usage();
        return 1;
    }

    run_state run;
    e = process_agent_config(path, agent_config_keys, false);
    if (e) {
        print_line(e);
        return 1;
    }
    config_key &domain = agent_config_keys[KEY_DOMAIN];
    config_key &name = agent_config_keys[KEY_NAME];
    config_key &list = agent_config_keys[KEY_LIST];
    uint16_t port = port_from_text(agent_config_keys[KEY_PORT].value);

    bool scan = false;
    if (configure) {
        if (list.value && list.value[0] && strcmp(list.value, "localhost") != 0) {
            print_line("This Halvek agent is already configured to check in to the Halvek server:");
            printf("\"%s\", do you want to scan for the Halvek server anyway? ", list.value);
            int answer = ask_yes_no();
            if (answer < 0)
                return 1;
            scan = answer == 1;
            if (!scan)
                print_line("");
        } else {
            scan = true;
        }
    }
    if (scan) {
        printf("Will scan for a Halvek Server listening on port %i...\n", port);
        fflush(stdout);
        e = discover_servers(port, &run.servers);
        if (e) {
            print_line(e);
            return 1;
        }
        for (const char *s = run.servers; *s; s += strlen(s) + 1)
            printf("Found Halvek server \"%s\"\n", s);
        print_line("");
    } else {
        run.servers = name_list_from(list.value);
        if (!run.servers) {
            print_line("Out of memory");
            return 1;
        }
    }

    bool some_ok = false;
    bool some_refused = false;
    if (!run.servers[0]) {
        run.reported_agent_name = copy_text(name.value);
    } else {
        for (const char *server = run.servers; *server; server += strlen(server) + 1) {
            printf("Trying to connect to Halvek server \"%s\" on port %d ...\n", server, port);
            fflush(stdout);
            char *ip_name = nullptr;
            int status = PROBE_FAILED;
            e = probe_server(server, port, name.value, domain.value, &ip_name, &status);
            if ((!name.value || !name.value[0]) && ip_name) {
                printf("Agent name not specified in %s.\nWill use IP address as agent name "
                       "\"%s\"\n",
                       path, ip_name);
                free(run.reported_agent_name);
                run.reported_agent_name = ip_name;
            } else {
                free(ip_name);
            }
            if (status != PROBE_ACCEPTED && status != PROBE_REFUSED) {
                print_line(e);
                continue;
            }
            if (!append_server(&run.accepted_servers, server)) {
                fputs("Out of memory", stdout);
                return 1;
            }
            if (e) {
                print_line(e);
                some_refused = true;
            } else {
                print_line("Connecting to server: OK.");
                some_ok = true;
            }
        }
        print_line("");
        if (!run.reported_agent_name)
            run.reported_agent_name = copy_text(name.value);
    }

    if (!run.accepted_servers) {
        print_line("Found no Halvek server willing to accept us, sorry.");
        if (!configure)
            print_line("You may want to try 'configure' instead of 'test'.");
        return 0;
    }

    if (!configure) {
        if (!some_refused) {
            print_line("Test completed successfully. All OK.\n");
        } else if (some_ok) {
            print_line("This agent could only check in to some of specified servers.");
            print_line("\nTest completed with partial success ");
            print_line("     -> Some, but not all servers accepted connection.\n");
        } else {
            print_line("It appears this agent is not yet configured on the Halvek Server.");
            print_node_advice();
            print_line("\nTest completed with partial success -> Add node on server.\n");
        }
        return 0;
    }

    if (!some_refused) {
        print_line("Found the following working settings:");
    } else if (some_ok) {
        print_line("This agent could only check in to some of specified servers.\n");
        print_line("Found the following working settings:");
    } else {
        print_line("Found the following settings, but it appears this agent is not ");
        print_line("yet configured on the Halvek Server.");
        print_node_advice();
    }
    if (!domain.value || !domain.value[0]) {
        char *dot = strdup(".");
        if (!dot) {
            print_line("Out of memory");
            return 1;
        }
        free(domain.value);
        domain.value = dot;
    }
    print_line("");
    printf("Halvek server name: \"%s\"\n", run.accepted_servers);
    // Null only when no name was configured and no connection yielded an address.
    printf("Halvek agent name: \"%s\"\n",
           run.reported_agent_name ? run.reported_agent_name : "(null)");
    printf("Halvek agent domain: \"%s\"\n", domain.value);
    print_line("");
    print_line("Do you want to update the configuration file of this Halvek agent");
    fputs("with the above information? ", stdout);
    int answer = ask_yes_no();
    if (answer < 0)
        return 1;
    if (answer == 0)
        return 0;

    printf("Updating \"%s\" ...\n", path);
    fflush(stdout);
    run.old_list = list.value;
    list.value = run.accepted_servers;
    run.old_name = name.value;
    name.value = run.reported_agent_name;
    for (size_t i = 0; i < 4; i++)
        run.rewritten[i] = agent_config_keys[i].value;
    e = process_agent_config(path, agent_config_keys, true);
    if (e) {
        printf("Error: %s\n", e);
        return 1;
    }
    print_line("Configuration succesfully updated.");
    return 0;
}
