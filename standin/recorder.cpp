// standin/recorder.cpp: writes the connection record as plain text lines.

#include "standin/recorder.h"

// Appends entries to the record file and flushes each one, or writes nothing when the file is
// null; the connection number is stored either way.
void record_start(recorder *rec, int connection)
{
    rec->connection = connection;
    if (!rec->file)
        return;
    fprintf(rec->file, "connection %d\n", connection);
    fflush(rec->file);
}

void record_bytes(recorder *rec, const char *what, const uint8_t *data, size_t count)
{
    if (!rec->file)
        return;
    // Bytes 0x0A and 0xFF labelled "recv" come out as "recv 2: 0A FF".
    fprintf(rec->file, "%s %zu:", what, count);
    for (size_t i = 0; i < count; i++)
        fprintf(rec->file, " %02X", data[i]);
    fputc('\n', rec->file);
    fflush(rec->file);
}

void record_line(recorder *rec, const char *text)
{
    if (!rec->file)
        return;
    fprintf(rec->file, "%s\n", text);
    fflush(rec->file);
}
