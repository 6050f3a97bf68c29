#pragma once
// codec/be_stream.h: the transport object every codec function reads and writes through.
// The codec never touches a socket; it only calls the operations of the table it is given.

#include <cstdint>

// Operations return null on success or an error text (never freed by the caller).
struct be_stream {
    // Delivers exactly count bytes into buf, or fails; a failure leaves an unknown part of buf
    // filled.
    const char *(*read)(be_stream *stream, void *buf, uint64_t count);
    // Accepts all count bytes for sending, or fails.
    const char *(*write)(be_stream *stream, const void *buf, uint64_t count);
    // Pushes out everything written so far.
    const char *(*flush)(be_stream *stream);
    // Non-zero when data can be read within the given seconds; 0 on time-out or failure.
    int (*wait_readable)(be_stream *stream, unsigned long seconds);
    // Flushes if needed, releases the transport and frees the stream; called exactly once by
    // the owner, also after an error. The stream pointer dangles afterwards.
    void (*close)(be_stream *stream);
    // The implementation's state.
    void *context;
};
