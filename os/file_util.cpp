// os/file_util.cpp: file replacement and rotation, and the name helpers.

#include "os/file_util.h"

#include "os/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "<path>.<number>" in a heap buffer sized for it, or null when memory is short.
char *numbered_name(const char *path, int number)
{
    // The 16 extra bytes cover the dot, the longest int (11 characters, as in -2147483648) and the
    // terminator, 13 in all.
    size_t size = strlen(path) + 16;
    char *name = static_cast<char *>(malloc(size));
    if (name)
        snprintf(name, size, "%s.%i", path, number);
    return name;
}

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int replace_with_backup(const char *dest, const char *backup, const char *newfile,
    const char **message)
{
    *message = nullptr;
    // link refuses to replace an existing name, so an old backup has to go first.
    unlink(backup);
    // A hard link leaves dest in place the whole time, so readers find the old file until rename
    // swaps in the new one.
    if (link(dest, backup) != 0) {
        // Failing because dest does not exist yet is fine: there is nothing to keep.
        struct stat st;
        if (lstat(dest, &st) == 0 || errno != ENOENT)
            *message = "Failed linking to backup file";
    }
    if (rename(newfile, dest) != 0) {
        *message = "Failed renaming new file to destination";
        unlink(newfile);
        return 0;
    }
    // The new file is installed by now, but a failed backup still makes the result 0.
    if (*message)
        return 0;
    *message = "No Error";
    return 1;
}

const char *rotate_numbered_files(const char *path, int count)
{
    if (count <= 1)
        return nullptr;
    char *last = numbered_name(path, count);
    if (last)
        unlink(last);
    free(last);
    // Works from the highest number down, so no copy is overwritten before it has moved on. With
    // count 3, .3 is removed, .2 becomes .3, .1 becomes .2, and path then becomes .1.
    for (int i = count; i >= 2; i--) {
        char *from = numbered_name(path, i - 1);
        char *to = numbered_name(path, i);
        if (from && to)
            rename(from, to);
        free(from);
        free(to);
    }
    char *first = numbered_name(path, 1);
    if (!first)
        return "Rename failed with code -1, error Cannot allocate memory";
    int result = rename(path, first);
    free(first);
    if (result != 0)
        return format_error("Rename failed with code %d, error %s", result, last_error_text());
    return nullptr;
}

const char *file_size(const char *path, int64_t *size)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return format_error("Error retrieving file size for %s: %s", path, last_error_text());
    *size = static_cast<int64_t>(st.st_size);
    return nullptr;
}

time_t file_mtime(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    return st.st_mtime;
}

void copy_bounded(char *dst, const char *src, size_t size)
{
    if (size == 0)
        return;
    // Looking at no more than size - 1 bytes bounds the read as well as the copy: "hello" with
    // size 4 gives "hel".
    size_t length = strnlen(src, size - 1);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

int wildcard_match(const char *text, const char *pattern)
{
    // Backtracking to the last "*" only: a later "*" can absorb whatever an earlier one would
    // have, so retrying earlier stars never finds a match the last one misses.
    const char *star = nullptr;
    const char *star_text = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            star_text = text;
        } else if (*pattern && (*pattern == '?' || *pattern == *text)) {
            pattern++;
            text++;
        } else if (star) {
            // On a mismatch the last star takes one more byte and matching resumes after it. "aab"
            // against "*ab" fails at the second a, then matches from there.
            pattern = star + 1;
            text = ++star_text;
        } else {
            return 0;
        }
    }
    // The text is used up: leftover stars match nothing, and any other leftover byte means no
    // match.
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

uint64_t parse_uint(const char *text, const char **end)
{
    while (is_space(*text))
        text++;
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        // " 42x" gives 4, then 4 * 10 + 2 = 42, and stops at x. A sign is not a digit, so "-5"
        // gives 0.
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        text++;
    }
    if (end)
        *end = text;
    return value;
}
