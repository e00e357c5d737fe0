#include "support/pack.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/platform/fs.h"
#include "core/platform/gunzip.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"
#include "core/store/store_description.h"
#include "support/gzip.h"
#include "support/string_reader.h"
#include "support/temp_dir.h"

namespace runegate::testing {

Pack makePack(const std::string& content, const ChunkParams& p, int level) {
    Pack pack;
    StringReader source(content);
    auto cut = forEachChunk(source, p, [&](std::span<const char> chunk) -> Status {
        const std::string member = gzipBytes(std::string_view(chunk.data(), chunk.size()), level);
        Sha256 sha;
        sha.update(chunk);
        pack.chunks.push_back(PackChunk{sha.hex(), static_cast<std::uint32_t>(chunk.size()),
                                        static_cast<std::int64_t>(pack.gz.size()),
                                        static_cast<std::uint32_t>(member.size())});
        pack.gz += member;
        return {};
    });
    if (!cut) throw std::runtime_error("makePack: " + cut.error().text());
    pack.index = encodePackIndex(static_cast<std::int64_t>(content.size()), static_cast<std::int64_t>(pack.gz.size()),
                                 pack.chunks);
    return pack;
}

namespace {

std::string inflatedFile(const std::string& path) {
    auto file = File::openRead(path);
    if (!file) throw std::runtime_error(file.error().text());
    auto gz = openGunzip(*file);
    if (!gz) throw std::runtime_error(gz.error().text());
    auto all = readAll(**gz, std::int64_t{1} << 40, Error("too large"));
    if (!all) throw std::runtime_error(all.error().text());
    return std::move(*all);
}

}  // namespace

void packBigFiles(const std::string& updateFolder) {
    const std::string manifestPath = joinPath(updateFolder, "manifest.json");
    auto manifest = nlohmann::json::parse(readFile(manifestPath));
    auto store = decodeStoreDescription(manifest.value(std::string(storeMemberName), std::string()));
    if (!store) throw std::runtime_error("no packs announced: " + store.error().text());
    for (auto& file : manifest.at("files")) {
        if (file.at("s").get<std::int64_t>() < store->threshold) continue;
        const std::string indexPath = joinPath(updateFolder, packIndexPath(file.at("h").get<std::string>()));
        const std::string gzPath = joinPath(updateFolder, "files/" + file.at("p").get<std::string>() + ".gz");
        const Pack pack = makePack(inflatedFile(gzPath), store->params, 1);
        writeFile(gzPath, pack.gz);
        writeFile(indexPath, pack.index);
        file["z"] = pack.gz.size();
    }
    writeFile(manifestPath, manifest.dump());
}

}  // namespace runegate::testing
