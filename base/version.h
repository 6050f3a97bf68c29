#pragma once
// base/version.h: four-part version numbers, their dotted text and their five-byte serial form.
// The serial form keeps the low 8 bits of major, minor and revision and the low 16 bits of build
// (most significant byte first), cutting larger fields without an error.

#include <cstdint>
#include <string>
#include <vector>

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t revision = 0;
    uint32_t build = 0;
};

bool operator==(const Version &a, const Version &b);
bool operator!=(const Version &a, const Version &b);

// "major.minor.revision.build" in decimal: "3.1.0.12".
std::string version2str(const Version &v);

// Five bytes: major, minor, revision, then build high and low byte.
std::vector<uint8_t> serialize_version(const Version &v);

// The inverse for exactly five bytes; any other length throws error::EParseError
// "Wrong length - not a serialized version".
Version deserialize_version(const std::vector<uint8_t> &bytes);
