#pragma once
// tool/agent_config.h: the agent's key=value configuration file: parsing one line, reading the
// keys of a table, and rewriting the file through "<path>.tmp" with the old file kept as
// "<path>.bak". Lines the table does not own are copied byte for byte.

#include <cstddef>

// One entry of a key table: the key as written in the file and its value (null: no value).
struct config_key {
    const char *key;
    char *value;
    config_key *next;
};

// The tester's table, in the order missing keys are appended: domain, name, server_port,
// server_list. Every value is null at start.
extern config_key agent_config_keys[4];

// Where a setting's parts lie in a line (offsets into the line).
struct config_line {
    size_t key_begin, key_end;     // the key, trailing white space removed
    size_t value_begin, value_end; // the value; [value_end, length) is the line ending
};

// Classifies one line of length bytes (its line ending included, if any). Returns true and fills
// *out when the line has the form key=value with a non-white-space first character other than
// '#'. The key may be empty; matching it against a table is the caller's business.
bool parse_config_line(const char *line, size_t length, config_line *out);

// update false: reads path into keys, replacing (and freeing) earlier values of repeated keys.
// If the file does not exist, asks on the console whether to create it; a yes returns success
// with nothing read (the file is created by the first rewrite).
// update true: rewrites path from keys: the value part of every line of a table key is replaced,
// keys without a line are appended as "key=value" in table order, and each value written is set
// to null without being freed (the caller still owns the text). The new file is synced to disk
// and gets the permission bits (and, for root, the owner) of the old one, which stays as the
// backup until the next read removes it.
// Returns null or an error text; a path too long for its companion names is refused before
// anything is touched.
const char *process_agent_config(const char *path, config_key *keys, bool update);
