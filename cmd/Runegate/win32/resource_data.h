#pragma once
// Raw data (RCDATA) resources of the running executable.

#include <cstdint>
#include <span>

namespace runegate {

// The bytes of RCDATA resource id, mapped for the life of the process; empty when the
// executable has no such resource (the test programs carry none).
std::span<const std::uint8_t> resourceData(int id);

}  // namespace runegate
