#pragma once
// The channel an update folder's manifests name. Launchers that verified a manifest with a
// channel keep it for the folder's address and refuse any manifest for another, so the
// channel is the operator's to keep, never a choice mkupdate makes: it is the one named with
// --channel, kept from the folder's manifest.json by every later build whatever key signed
// that build and whether or not its signature has expired; a folder never given one has
// none. Only --change-channel replaces a kept channel.

#include <string>

#include "core/platform/error.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

struct ChannelChoice {
    std::string channel;  // what the new manifest names; empty: none
    std::string kept;     // what the folder's manifest.json named; empty: none, or no manifest
};

// The channel for a build of options into its update folder, or why the build must not go on.
Result<ChannelChoice> chooseChannel(const Options& options);

}  // namespace runegate::mkupdate
