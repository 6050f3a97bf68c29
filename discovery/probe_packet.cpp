// discovery/probe_packet.cpp: encoding of the discovery datagrams and their CRC-32.
// The request never changes, but its check value is computed rather than stored, so the table
// and the encoder are what the tests hold to the known bytes.

#include "discovery/probe_packet.h"

namespace {

const uint32_t PROBE_MAGIC = 0x12345678;
const uint32_t PROBE_FIXED_WORD = 0x00001827;
const uint32_t PROBE_LENGTH_WORDS = 5;
const uint32_t PROBE_TYPE_REQUEST = 1;
const uint32_t PROBE_TYPE_REPLY = 2;

struct crc_table {
    uint32_t entry[256];
    crc_table()
    {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; bit++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

const crc_table &table()
{
    static const crc_table built;
    return built;
}

void put_word(uint8_t *out, uint32_t word)
{
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
}

uint32_t get_word(const uint8_t *in)
{
    return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
           static_cast<uint32_t>(in[2]) << 8 | static_cast<uint32_t>(in[3]);
}

} // namespace

uint32_t crc32(const void *data, size_t length)
{
    const uint32_t *entry = table().entry;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++)
        c = entry[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void probe_build_request(uint8_t out[PROBE_REQUEST_SIZE])
{
    put_word(out, PROBE_MAGIC);
    put_word(out + 4, PROBE_FIXED_WORD);
    put_word(out + 8, PROBE_LENGTH_WORDS);
    put_word(out + 12, PROBE_TYPE_REQUEST);
    put_word(out + 16, crc32(out, 16));
}

int probe_is_reply(const uint8_t *data, size_t length)
{
    if (length < PROBE_REPLY_MIN_SIZE)
        return 0;
    return get_word(data) == PROBE_MAGIC && get_word(data + 8) == PROBE_LENGTH_WORDS &&
           get_word(data + 12) == PROBE_TYPE_REPLY;
}
