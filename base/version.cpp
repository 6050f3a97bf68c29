// base/version.cpp: version text and serial form.

#include "base/version.h"

#include "base/exception.h"
#include "base/number_text.h"

// Comparison, dotted text and the serial form each list the four fields by hand, so a field added
// to Version has to be added to each of them.
bool operator==(const Version &a, const Version &b)
{
    return a.major == b.major && a.minor == b.minor && a.revision == b.revision &&
           a.build == b.build;
}

bool operator!=(const Version &a, const Version &b)
{
    return !(a == b);
}

std::string version2str(const Version &v)
{
    return uint2str(static_cast<int>(v.major)) + "." + uint2str(static_cast<int>(v.minor)) + "." +
           uint2str(static_cast<int>(v.revision)) + "." + uint2str(static_cast<int>(v.build));
}

std::vector<uint8_t> serialize_version(const Version &v)
{
    // A build of 300 is stored as 1 and 44, and reading back gives 1 * 256 + 44 = 300. A major of
    // 256 is stored as 0, so such a version does not compare equal after a round trip.
    return {static_cast<uint8_t>(v.major), static_cast<uint8_t>(v.minor),
        static_cast<uint8_t>(v.revision), static_cast<uint8_t>(v.build >> 8),
        static_cast<uint8_t>(v.build)};
}

Version deserialize_version(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() != 5)
        throw error::EParseError("Wrong length - not a serialized version");
    Version v;
    v.major = bytes[0];
    v.minor = bytes[1];
    v.revision = bytes[2];
    v.build = static_cast<uint32_t>(bytes[3]) * 256 + bytes[4];
    return v;
}
