/*
 * Fetches a big file's pack index under the transport's cap and decodes it against the entry's
 * sizes and the store's chunk parameters. The store must be present, as it is wherever
 * tools.packed(entry) holds.
 */
#include "core/engine/fetch/pack_index_fetch.h"

#include "core/engine/fetch/copy_address.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/platform/read_all.h"

namespace runegate {

Result<std::vector<PackChunk>> fetchPackIndex(const FetchTools& tools, const Context& ctx, const FileEntry& entry) {
    Request request{packIndexAddress(entry), ""};
    request.download = true;
    auto response = tools.transport.getFrom(ctx, tools.sources, request);
    if (!response) return fail(response.error());
    ThrottledReader capped(*response->response.body, tools.transport.cap(), ctx);
    // The bound follows from the file's size, so an overlong answer ends in this error instead of
    // filling memory.
    auto bytes = readAll(capped, packIndexBound(entry.Size, tools.store->params),
                         Error("a pack index longer than it may be"));
    if (!bytes) return fail(bytes.error());
    return decodePackIndex(*bytes, entry.Size, entry.GzSize, tools.store->params);
}

}  // namespace runegate
