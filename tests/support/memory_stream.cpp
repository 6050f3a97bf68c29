// tests/support/memory_stream.cpp: the in-memory be_stream.

#include "tests/support/memory_stream.h"

#include <cstring>

// Serves reads from one byte vector and collects writes in another behind the be_stream function
// table. The constructor stores the object's own address as the stream's context, and self() turns
// it back on each call, so the object must stay where it was built. Calls return null or a fixed
// error text, and reads, writes and flushes are counted even when they fail.
MemoryStream::MemoryStream(Bytes input, Delivery delivery)
    : stream_{do_read, do_write, do_flush, do_wait_readable, do_close, this},
      input_(std::move(input)), delivery_(delivery)
{
}

MemoryStream *MemoryStream::self(be_stream *stream)
{
    return static_cast<MemoryStream *>(stream->context);
}

const char *MemoryStream::do_read(be_stream *stream, void *buf, uint64_t count)
{
    MemoryStream *m = self(stream);
    m->reads_++;
    uint8_t *out = static_cast<uint8_t *>(buf);
    if (m->delivery_ == ONE_BYTE) {
        for (uint64_t i = 0; i < count; i++) {
            // With 2 bytes left and 4 asked for, both deliveries hand over the 2, then fail with
            // the input used up.
            if (m->position_ >= m->input_.size())
                return END_OF_INPUT;
            out[i] = m->input_[m->position_++];
        }
        return nullptr;
    }
    if (count > m->remaining()) {
        // Like a transport that gave what it had before the end came.
        size_t have = m->remaining();
        if (have)
            memcpy(out, m->input_.data() + m->position_, have);
        m->position_ += have;
        return END_OF_INPUT;
    }
    if (count)
        memcpy(out, m->input_.data() + m->position_, count);
    m->position_ += count;
    return nullptr;
}

const char *MemoryStream::do_write(be_stream *stream, const void *buf, uint64_t count)
{
    MemoryStream *m = self(stream);
    m->writes_++;
    // Subtracting avoids the overflow a sum could have, and the first test covers a limit set
    // below what is already written. With limit 10 and 7 written, 3 more pass and 4 fail.
    if (m->written_.size() > m->write_limit_ || count > m->write_limit_ - m->written_.size())
        return WRITE_LIMIT;
    const uint8_t *in = static_cast<const uint8_t *>(buf);
    m->written_.insert(m->written_.end(), in, in + count);
    return nullptr;
}

const char *MemoryStream::do_flush(be_stream *stream)
{
    MemoryStream *m = self(stream);
    m->flushes_++;
    return m->fail_flushes_ ? FLUSH_FAILED : nullptr;
}

int MemoryStream::do_wait_readable(be_stream *stream, unsigned long)
{
    return self(stream)->remaining() > 0 ? 1 : 0;
}

void MemoryStream::do_close(be_stream *stream)
{
    self(stream)->closes_++;
}
