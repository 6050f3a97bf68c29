#pragma once
// os/file_util.h: safe replacement and rotation of files, file size and time, and the small
// name helpers: bounded copy, wildcard match and the leading number of a text.
// Error texts follow the convention of os/error_text.h; none of these keeps state.

#include <cstddef>
#include <cstdint>
#include <ctime>

// Installs newfile as dest, keeping the old dest as backup (a hard link; an old backup is removed
// first). Returns 1 with *message "No Error" on full success, a dest that did not exist yet
// included. Returns 0 with *message "Failed renaming new file to destination" when newfile could
// not take dest's place (newfile is then removed), or "Failed linking to backup file" when the new
// file is in place but the backup could not be made. *message is always a literal.
int replace_with_backup(const char *dest, const char *backup, const char *newfile,
    const char **message);

// Keeps count numbered old copies "<path>.1" (newest) to "<path>.<count>": removes the last,
// moves each one up by one (ignoring failures), then renames path to "<path>.1". Nothing happens
// when count is 1 or less. Fails only when that last rename does:
// "Rename failed with code -1, error <system text>".
const char *rotate_numbered_files(const char *path, int count);

// Stores the size of path in *size, or fails with
// "Error retrieving file size for <path>: <system text>".
const char *file_size(const char *path, int64_t *size);

// Modification time of path in seconds since the epoch; 0 when it cannot be examined.
time_t file_mtime(const char *path);

// Copies at most size - 1 bytes of src into dst and always terminates dst; size 0 writes nothing.
void copy_bounded(char *dst, const char *src, size_t size);

// 1 if the whole text matches pattern, else 0. "?" matches any one byte, "*" any run of bytes
// including none, every other byte only itself (case-sensitive). Takes at most
// O(length of text * length of pattern) steps.
int wildcard_match(const char *text, const char *pattern);

// Skips white space, then reads decimal digits into an unsigned 64-bit value (wrapping on
// overflow) up to the first non-digit, whose position is stored in *end when end is not null.
// No digit gives 0, with *end at the first non-white-space byte (or the terminator).
uint64_t parse_uint(const char *text, const char **end);
