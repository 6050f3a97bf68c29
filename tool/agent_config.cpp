// tool/agent_config.cpp: reads and rewrites the agent configuration file line by line.
// A rewrite never edits the file in place: it writes a fresh temporary file, syncs it, links the
// old file to the backup name and renames the temporary file over the old one, so the path names
// a whole file, old or new, at every moment.

#include "tool/agent_config.h"

#include "os/error_text.h"
#include "tool/prompts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void (*config_rewrite_hook)(config_rewrite_step step) = nullptr;

config_key agent_config_keys[4] = {
    {"domain", nullptr, &agent_config_keys[1]},
    {"name", nullptr, &agent_config_keys[2]},
    {"server_port", nullptr, &agent_config_keys[3]},
    {"server_list", nullptr, nullptr},
};

namespace {

// Companion names are formed in buffers of this size.
constexpr size_t NAME_SIZE = 256;

const char TOO_LONG[] = "Configuration file path too long: its .tmp and .bak names must fit in "
                        "255 characters";

// White space as the POSIX locale's isspace has it.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

config_key *find_key(config_key *keys, const char *line, const config_line &parts)
{
    size_t length = parts.key_end - parts.key_begin;
    for (config_key *k = keys; k; k = k->next) {
        if (strlen(k->key) == length && memcmp(k->key, line + parts.key_begin, length) == 0)
            return k;
    }
    return nullptr;
}

// Owns the input and output streams of one call and closes whatever is still open.
struct config_files {
    FILE *in = nullptr;
    FILE *out = nullptr;
    char *line = nullptr;
    ~config_files()
    {
        if (in)
            fclose(in);
        if (out)
            fclose(out);
        free(line);
    }
};

// Asks whether to create a missing file. Null means yes (go on with nothing read).
const char *ask_create(const char *path, int open_error)
{
    printf("The configuration file %s does not seem to exist, create one? ", path);
    char answer[8];
    const char *e = input_line(answer, sizeof answer, "(y/n) ");
    if (e)
        return format_error("Error from input_line: %s", e);
    if (answer[0] == 'y')
        return nullptr;
    return format_error("Could not open configuration file %s: %s", path, error_text(open_error));
}

// Creates the temporary file fresh, never through an existing name or link, with the mode (and
// for root the owner) of the configuration file when there is one.
const char *create_temporary(const char *tmp, FILE *in, FILE **out)
{
    struct stat old;
    bool have_old = in && fstat(fileno(in), &old) == 0;
    mode_t mode = have_old ? (old.st_mode & 07777) : 0666;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return format_error("Error opening %s: %s", tmp, last_error_text());
    bool ok = true;
    if (have_old) {
        // Owner first: a change of owner may clear set-id bits that the mode then restores.
        if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0)
            ok = false;
        // The umask may have narrowed the mode given to open.
        if (ok && fchmod(fd, mode) != 0)
            ok = false;
    }
    if (ok) {
        *out = fdopen(fd, "w");
        ok = *out != nullptr;
    }
    if (!ok) {
        const char *e = format_error("Error opening %s: %s", tmp, last_error_text());
        close(fd);
        unlink(tmp);
        return e;
    }
    return nullptr;
}

bool put(FILE *out, const char *data, size_t length)
{
    return length == 0 || fwrite(data, 1, length, out) == length;
}

// Flushes, syncs and closes the temporary file; the stream is gone afterwards either way.
bool finish_temporary(FILE *&out)
{
    bool ok = fflush(out) == 0 && fsync(fileno(out)) == 0;
    int saved = errno;
    if (fclose(out) != 0)
        ok = false;
    else if (!ok)
        errno = saved;
    out = nullptr;
    return ok;
}

// Makes the renames durable. Best effort: the new file is already in place.
void sync_directory(const char *path)
{
    std::string dir(path);
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else
        dir.resize(slash == 0 ? 1 : slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

void reached(config_rewrite_step step)
{
    if (config_rewrite_hook)
        config_rewrite_hook(step);
}

// How the old file became the backup.
enum backup_kind { BACKUP_NONE, BACKUP_LINKED, BACKUP_MOVED };

// Makes the old file the backup. A second link leaves it at path as well; where no link can be
// made (a file system without hard links, no room for one, a directory at the backup name) the
// file is moved instead, and the move's error is the one reported.
const char *make_backup(const char *path, const char *bak, backup_kind *kind)
{
    *kind = BACKUP_LINKED;
    if (link(path, bak) == 0)
        return nullptr;
    if (errno == ENOENT) {
        take_errno();
        *kind = BACKUP_NONE;
        return nullptr;
    }
    // A backup name taken since the stale companions were removed is freed once more.
    if (errno == EEXIST && unlink(bak) == 0 && link(path, bak) == 0)
        return nullptr;
    take_errno();
    *kind = BACKUP_MOVED;
    if (rename(path, bak) == 0)
        return nullptr;
    if (errno == ENOENT) {
        take_errno();
        *kind = BACKUP_NONE;
        return nullptr;
    }
    return format_error("Could not rename %s to %s: %s", path, bak, last_error_text());
}

const char *replace_file(const char *path, const char *tmp, const char *bak)
{
    backup_kind kind = BACKUP_NONE;
    const char *e = make_backup(path, bak, &kind);
    if (e)
        return e;
    if (kind != BACKUP_NONE)
        reached(REWRITE_BACKUP_MADE);
    if (rename(tmp, path) != 0) {
        const char *message =
            format_error("Could not rename %s to %s: %s", tmp, path, last_error_text());
        switch (kind) {
        case BACKUP_NONE:
            return message; // nothing to put back
        case BACKUP_LINKED:
            // The old file never left path; the extra link goes, as a moved backup would.
            unlink(bak);
            take_errno();
            return message;
        case BACKUP_MOVED:
            if (rename(bak, path) == 0)
                return message;
            return format_error("Catastrophic error renaming %s: %s", path, last_error_text());
        }
    }
    reached(REWRITE_REPLACED);
    sync_directory(path);
    return nullptr;
}

} // namespace

bool parse_config_line(const char *line, size_t length, config_line *out)
{
    size_t i = 0;
    while (i < length && is_space(line[i]))
        i++;
    if (i == length || line[i] == '#')
        return false;
    const char *equals = static_cast<const char *>(memchr(line + i, '=', length - i));
    if (!equals)
        return false;
    size_t eq = static_cast<size_t>(equals - line);
    size_t key_end = eq;
    while (key_end > i && is_space(line[key_end - 1]))
        key_end--;
    size_t value_begin = eq + 1;
    while (value_begin < length && is_space(line[value_begin]) && line[value_begin] != '\r' &&
           line[value_begin] != '\n')
        value_begin++;
    size_t value_end = length;
    while (value_end > value_begin && (line[value_end - 1] == '\r' || line[value_end - 1] == '\n'))
        value_end--;
    *out = {i, key_end, value_begin, value_end};
    return true;
}

const char *process_agent_config(const char *path, config_key *keys, bool update)
{
    char tmp[NAME_SIZE];
    char bak[NAME_SIZE];
    // A cut name could point at an unrelated file, or at the configuration itself.
    bool names_fit = tmp_name(tmp, sizeof tmp, path) < static_cast<int>(sizeof tmp) &&
                     bak_name(bak, sizeof bak, path) < static_cast<int>(sizeof bak);
    if (update && !names_fit)
        return TOO_LONG;

    config_files files;
    files.in = fopen(path, "re");
    if (!files.in) {
        int open_error = take_errno();
        // A rewrite starts from nothing only when there is no file; any other failure would
        // replace settings it could not read.
        if (!update || open_error != ENOENT) {
            if (!update && open_error == ENOENT)
                return ask_create(path, open_error);
            return format_error("Could not open configuration file %s: %s", path,
                                error_text(open_error));
        }
    }

    if (names_fit) {
        unlink(tmp);
        unlink(bak);
        take_errno();
    }
    if (update) {
        const char *e = create_temporary(tmp, files.in, &files.out);
        if (e)
            return e;
        reached(REWRITE_TEMPORARY_CREATED);
    }

    bool ends_with_newline = true;
    size_t capacity = 0;
    while (files.in) {
        ssize_t got = getline(&files.line, &capacity, files.in);
        if (got < 0)
            break;
        const char *line = files.line;
        size_t length = static_cast<size_t>(got);
        config_line parts;
        config_key *entry = nullptr;
        if (parse_config_line(line, length, &parts))
            entry = find_key(keys, line, parts);
        bool written = true;
        if (!entry) {
            if (update)
                written = put(files.out, line, length);
        } else if (!update) {
            size_t value_length = parts.value_end - parts.value_begin;
            char *value = static_cast<char *>(malloc(value_length + 1));
            if (!value)
                return "Out of memory";
            memcpy(value, line + parts.value_begin, value_length);
            value[value_length] = '\0';
            free(entry->value);
            entry->value = value;
        } else {
            if (!entry->value)
                return format_error("No value supplied for key %s", entry->key);
            written = put(files.out, line, parts.value_begin) &&
                      put(files.out, entry->value, strlen(entry->value)) &&
                      put(files.out, line + parts.value_end, length - parts.value_end);
            entry->value = nullptr;
        }
        if (!written)
            return format_error("Error writing to %s: %s", tmp, last_error_text());
        ends_with_newline = line[length - 1] == '\n';
    }
    if (files.in) {
        // A read error must not pass for the end of the file: the rewrite would drop the rest.
        if (ferror(files.in))
            return format_error("Error reading %s: %s", path, last_error_text());
        fclose(files.in);
        files.in = nullptr;
    }
    if (!update)
        return nullptr;

    for (config_key *k = keys; k; k = k->next) {
        if (!k->value)
            continue;
        // An appended setting must start a line of its own.
        bool written = (ends_with_newline || put(files.out, "\n", 1)) &&
                       fprintf(files.out, "%s=%s\n", k->key, k->value) >= 0;
        if (!written)
            return format_error("Error writing to %s: %s", tmp, last_error_text());
        ends_with_newline = true;
        k->value = nullptr;
    }
    reached(REWRITE_TEMPORARY_WRITTEN);
    if (!finish_temporary(files.out))
        return format_error("Error writing to %s: %s", tmp, last_error_text());
    reached(REWRITE_TEMPORARY_SYNCED);
    return replace_file(path, tmp, bak);
}
