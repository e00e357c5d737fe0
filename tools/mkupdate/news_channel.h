#pragma once
// The news as a signed folder publishes it: every item names the folder's channel
// ("channel", which launchers that predate it skip), so that launchers that keep another
// channel refuse it, as they refuse a manifest for another channel.

#include <string>
#include <string_view>

#include "core/platform/error.h"

namespace runegate::mkupdate {

// news (a JSON list of items, or null) with "channel": channel in every item; a null item
// becomes one with that member alone (launchers read both as an item with every field
// empty). Fails on anything else than a list of objects and nulls, and on an item that names
// another channel. A folder on no channel (channel empty) keeps its news as it is.
Result<std::string> newsForChannel(std::string_view news, const std::string& channel);

}  // namespace runegate::mkupdate
