#pragma once
// standin/recorder.h: the record of what clients sent, one block per connection:
//   connection <n>
//   recv <count>: <hex bytes>      one line per recv() chunk, in arrival order
//   sent <count>: <hex bytes>      one line per flushed answer
//   error: <text>                  why the exchange stopped early, if it did
//   closed | timeout | ...         how the connection ended
// With --discovery, datagrams are recorded as they come, between those blocks:
//   datagram from <address>:<port> to <address> <count>: <hex bytes>
//   discovery reply <form> from <address>   one line per reply sent to a request
// Each line is flushed at once, so a reader sees it while the server runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct recorder {
    FILE *file = nullptr; // null: record nothing
    int connection = 0;
};

void record_start(recorder *rec, int connection);
void record_bytes(recorder *rec, const char *what, const uint8_t *data, size_t count);
void record_line(recorder *rec, const char *text);
