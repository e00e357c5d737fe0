/*
 * Decides which channel the next manifest names, from the options and the manifest.json already in
 * the update folder. chooseChannel reads the kept channel first, and a failure there ends the
 * choice even when the options name a channel. The result carries both the new and the kept name,
 * so that a caller can tell a change from a first choice.
 */
#include "tools/mkupdate/folder_channel.h"

#include <filesystem>

#include "core/documents/manifest.h"
#include "core/platform/fs.h"
#include "core/signing/trust_file.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace {

// The channel that the folder's manifest.json names; none when there is no manifest yet. A
// manifest that can't be read stops the build: going on would drop its channel unseen.
Result<std::string> keptChannel(const std::string& updateFolder) {
    const std::string path = joinPath(updateFolder, "manifest.json");
    std::error_code ec;
    // Only a certain "not there" counts as no manifest; when the check itself fails, the code goes
    // on to open the file and reports that error.
    if (!std::filesystem::exists(pathOf(path), ec) && !ec) return std::string();
    const std::string cure = ": mkupdate keeps the folder's channel from it; put back the manifest.json of the "
                             "last build, or remove it (and name the folder's channel again with --channel, if "
                             "it had one)";
    auto file = File::openRead(path);
    if (!file) return fail("the update folder's manifest.json can't be read (" + file.error().text() + ")" + cure);
    auto manifest = decodeManifest(*file);
    if (!manifest) return fail("the update folder's manifest.json is damaged (" + manifest.error().text() + ")" + cure);
    if (!manifest->Channel.empty() && !isChannelName(manifest->Channel))
        return fail("the update folder's manifest.json names channel \"" + clipped(manifest->Channel, 80) +
                    "\", which launchers refuse: name the folder's channel with --change-channel NAME");
    return manifest->Channel;
}

}  // namespace

Result<ChannelChoice> chooseChannel(const Options& o) {
    auto kept = keptChannel(o.updateFolder);
    if (!kept) return fail(kept.error());
    ChannelChoice choice{o.channel.empty() ? *kept : o.channel, *kept};
    // With "live" kept: naming none or "live" gives "live", and "test" passes only with
    // changeChannel set. With nothing kept, whatever was named is taken.
    if (kept->empty() || o.channel.empty() || o.channel == *kept || o.changeChannel) return choice;
    return fail("the update folder is on channel \"" + *kept + "\" (its manifest.json says so): players who took it would "
                "refuse channel \"" + o.channel + "\"; to move the folder anyway, use --change-channel " + o.channel);
}

}  // namespace runegate::mkupdate
