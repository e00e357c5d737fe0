#pragma once
// Where whole gzip members end in a stream of concatenated ones (RFC 1952): a download cut
// anywhere leaves a prefix whose whole members are good, and a fetch can go on right after
// the last of them.

#include <cstdint>

#include "core/platform/reader.h"

namespace runegate {

// The offset just past the last whole member of source, read from its start: each member's
// data inflated and its CRC-32 and length checked, the output dropped. Stops at the first
// member that is cut short or damaged, or at the end; 0 when not even the first is whole.
// Zeros after a member are no member: the offset stops before them (openGunzip takes them as
// padding at the very end, so a fetch that goes on from there gets them again). Fails only
// when source can't be read.
Result<std::int64_t> wholeMembersEnd(Reader& source);

}  // namespace runegate
