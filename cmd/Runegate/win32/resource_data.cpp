/*
 * Finds an RCDATA resource in the running executable and returns a view of its bytes, not a copy;
 * a step that fails gives an empty span.
 */
#include "cmd/Runegate/win32/resource_data.h"

#include <windows.h>

namespace runegate {

std::span<const std::uint8_t> resourceData(int id) {
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (info == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (loaded == nullptr) return {};
    const void* data = LockResource(loaded);
    if (data == nullptr) return {};
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, info)};
}

}  // namespace runegate
