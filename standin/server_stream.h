#pragma once
// standin/server_stream.h: the be_stream of the stand-in server's side of one connection.
// Reads wait at most a given number of seconds for each arrival and record every recv() chunk;
// writes collect in memory and leave together at the next flush (or at close), so an answer
// goes out as one segment.

#include "codec/be_stream.h"
#include "standin/recorder.h"

// Takes ownership of the connected descriptor fd; the stream's close closes it. Null when memory
// runs out (fd is then closed).
be_stream *server_stream_open(int fd, int read_seconds, recorder *rec);

// Sends what was written since the last flush one byte at a time, pausing interval_ms before
// every byte but the first. Null when all went out, else why not (the rest is dropped).
const char *server_stream_trickle(be_stream *stream, int interval_ms);

// The descriptor of a stream made by server_stream_open, for socket-level moves (half-close).
int server_stream_descriptor(be_stream *stream);

// Receives and records whatever the client still sends, until it closes its side, the wait runs
// out or the connection fails. Returns null at the client's close, else a text saying why not.
const char *server_stream_drain(be_stream *stream);
