#pragma once
// discovery/probe_packet.h: the discovery datagrams, built and checked without any I/O.
// Words are big-endian; the request is magic, two fixed words, type 1 and a CRC-32 of the rest.

#include <cstddef>
#include <cstdint>

enum {
    PROBE_REQUEST_SIZE = 20,  // bytes of the request datagram
    PROBE_REPLY_MIN_SIZE = 16 // a reply needs the first four words; the check value is optional
};

// The standard CRC-32 (reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF) over
// length bytes; 0 for length 0.
uint32_t crc32(const void *data, size_t length);

// Writes the 20-byte request datagram, check value included, into out.
void probe_build_request(uint8_t out[PROBE_REQUEST_SIZE]);

// 1 if the length bytes at data are a reply: at least 16 bytes with magic 0x12345678 at offset 0,
// 5 at offset 8 and type 2 at offset 12. The word at offset 4 and anything after 16 bytes are not
// examined. Else 0.
int probe_is_reply(const uint8_t *data, size_t length);
