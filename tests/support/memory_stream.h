#pragma once
// tests/support/memory_stream.h: a be_stream over byte vectors, for codec and catalogue tests.
// Reads come from the input vector, writes go to the written vector; the fixture owns the
// be_stream, so its close only counts and the object stays usable for inspection.

#include "codec/be_stream.h"
#include "tests/support/bytes.h"

#include <cstdint>

class MemoryStream {
public:
    // WHOLE serves each read in one copy; ONE_BYTE serves it one byte per step from the input,
    // checking the end before each byte, as a trickling transport would.
    enum Delivery { WHOLE, ONE_BYTE };

    static constexpr const char *END_OF_INPUT = "MemoryStream: end of input";
    static constexpr const char *WRITE_LIMIT = "MemoryStream: write limit reached";
    static constexpr const char *FLUSH_FAILED = "MemoryStream: flush failed";

    explicit MemoryStream(Bytes input = {}, Delivery delivery = WHOLE);
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    be_stream *stream() { return &stream_; }

    // A write that would take the total written past limit fails with WRITE_LIMIT and stores
    // nothing; everything before it stays written.
    void fail_writes_after(uint64_t limit) { write_limit_ = limit; }
    // Makes every flush fail with FLUSH_FAILED.
    void fail_flushes(bool fail = true) { fail_flushes_ = fail; }
    // Adds more input behind what is left.
    void append_input(const Bytes &more) { input_.insert(input_.end(), more.begin(), more.end()); }

    const Bytes &written() const { return written_; }
    size_t consumed() const { return position_; }
    size_t remaining() const { return input_.size() - position_; }
    int reads() const { return reads_; }
    int writes() const { return writes_; }
    int flushes() const { return flushes_; }
    int closes() const { return closes_; }

private:
    static MemoryStream *self(be_stream *stream);
    static const char *do_read(be_stream *stream, void *buf, uint64_t count);
    static const char *do_write(be_stream *stream, const void *buf, uint64_t count);
    static const char *do_flush(be_stream *stream);
    static int do_wait_readable(be_stream *stream, unsigned long seconds);
    static void do_close(be_stream *stream);

    be_stream stream_;
    Bytes input_;
    Delivery delivery_;
    size_t position_ = 0;
    Bytes written_;
    uint64_t write_limit_ = UINT64_MAX;
    bool fail_flushes_ = false;
    int reads_ = 0;
    int writes_ = 0;
    int flushes_ = 0;
    int closes_ = 0;
};
