#include "core/engine/fetch/launcher_download.h"

#include "core/engine/fetch/copy_address.h"
#include "core/engine/placing/whole_file_verify.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/platform/fs.h"

namespace runegate {

Status downloadLauncher(const Transport& transport, const std::shared_ptr<AddressList>& sources, const Context& ctx,
                        const Manifest& manifest, const std::string& dest,
                        const std::function<void(std::int64_t, std::int64_t)>& onProgress) {
    if (!manifest.Updater) return fail("the manifest offers no launcher");
    const UpdaterInfo& updater = *manifest.Updater;
    // The address names the build, so that no cache between here and the server hands out an
    // older one; a well-formed manifest always carries 64 characters.
    if (updater.Hash.size() < 12) return fail("the manifest's launcher hash is too short");
    // The stored bytes: a content coding undone on the way would hide how many really come.
    Request request = launcherAddress(updater).request(0, updater.Size - 1, updater.Size);
    auto response = transport.getFrom(ctx, sources, request);
    if (!response) return fail(response.error());
    (void)removeFile(dest);  // a leftover, or a link planted there: never written through
    auto file = File::createNew(dest, 0666);
    if (!file) return fail(file.error());

    std::int64_t received = 0;
    ThrottledReader capped(*response->response.body, transport.cap(), ctx);
    countReader counted(capped, [&](std::int64_t n) {
        received += n;
        if (onProgress) onProgress(received, updater.Size);
    });
    auto outcome = copyVerified(counted, *file, updater.Size, updater.Hash, "downloaded launcher is corrupted");
    if (!outcome) (void)removeFile(dest);
    return outcome;
}

}  // namespace runegate
