#pragma once
// The launcher that a manifest offers, fetched into a file of its own and verified.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/documents/manifest.h"
#include "core/engine/transport/transport.h"

namespace runegate {

// Fetches manifest's launcher from sources into dest and verifies it; dest is gone on every
// failure. onProgress (may be empty) hears the bytes received so far and the expected size.
Status downloadLauncher(const Transport& transport, const std::shared_ptr<AddressList>& sources, const Context& ctx,
                        const Manifest& manifest, const std::string& dest,
                        const std::function<void(std::int64_t, std::int64_t)>& onProgress);

}  // namespace runegate
