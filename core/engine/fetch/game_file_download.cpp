#include "core/engine/fetch/game_file_download.h"

#include "core/engine/fetch/copy_address.h"
#include "core/engine/fetch/pack_patch.h"
#include "core/engine/fetch/split_copy.h"
#include "core/engine/fetch/whole_copy.h"

namespace runegate {

Status downloadGameFile(const FetchTools& tools, const Context& ctx, const std::string& rel, const FileEntry& entry,
                        const ByteCountFn& onBytes, const ByteCountFn& onPlan) {
    // Every way writes the temporary file beside the target.
    if (auto ok = tools.placer.makeFolderFor(rel); !ok) return ok;
    // A pack is patched from its own object; a member of a bundle never is.
    if (tools.packed(entry) && !copyAddress(tools.layout, rel, entry).slice) {
        auto patched = PackPatch(tools).patch(ctx, rel, entry, onBytes, onPlan);
        if (!patched) return fail(patched.error());
        if (*patched == PatchOutcome::Placed) return {};
        // A big file fetched whole comes in pieces, side by side, and resumes from its output.
        if (entry.Size >= resumableSize) {
            auto split = SplitCopy(tools).fetch(ctx, rel, entry, onBytes, onPlan);
            if (!split) return fail(split.error());
            if (*split == SplitOutcome::Placed) return {};
        }
    }
    return WholeCopy(tools).fetch(ctx, rel, entry, onBytes, onPlan);
}

}  // namespace runegate
