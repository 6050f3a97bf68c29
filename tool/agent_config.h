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
// backup until the next read removes it. Until the new file takes its place in one rename, path
// keeps the old file: the backup is a second link to it (a move only where the file system has
// no hard links), so a rewrite cut short at any point leaves the old or the new file in full.
// Returns null or an error text; a path too long for its companion names is refused before
// anything is touched.
const char *process_agent_config(const char *path, config_key *keys, bool update);

// The steps of a rewrite, in order.
enum config_rewrite_step {
    REWRITE_TEMPORARY_CREATED, // the temporary file exists, empty, with its mode
    REWRITE_TEMPORARY_WRITTEN, // every line handed to the temporary file, not yet flushed
    REWRITE_TEMPORARY_SYNCED,  // the temporary file complete on disk and closed
    REWRITE_BACKUP_MADE,       // the old file is also the backup (skipped when there was none)
    REWRITE_REPLACED,          // the new file in place, its directory not yet synced
};

// Test seam for faults at chosen moments (a kill, a directory turned read-only): when set, it is
// called as each step of a rewrite is done. Null in the program.
extern void (*config_rewrite_hook)(config_rewrite_step step);
