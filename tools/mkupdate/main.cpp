// mkupdate: builds an update folder from a game folder, for tests, benchmarks and demos.
#include <cstdio>

#include "tools/mkupdate/options.h"
#include "tools/mkupdate/update_folder.h"

using namespace runegate::mkupdate;

int main(int argc, char** argv) {
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "mkupdate: %s\n%s", options.error().c_str(), usageText);
        return 2;
    }
    if (options->help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    auto warn = [](const std::string& rel, const std::string& why) {
        std::fprintf(stderr, "mkupdate: warning: skipping %s: %s\n", rel.c_str(), why.c_str());
    };
    auto summary = buildUpdateFolder(*options, warn);
    if (!summary) {
        std::fprintf(stderr, "mkupdate: %s\n", summary.error().text().c_str());
        return 1;
    }
    std::printf("mkupdate: %zu files, %lld bytes, %lld bytes compressed, in %s\n", summary->files,
                static_cast<long long>(summary->bytes), static_cast<long long>(summary->gzBytes),
                options->updateFolder.c_str());
    if (summary->hasStore) {
        const auto& s = summary->store;
        std::printf("mkupdate: store: %zu files chunked, %zu chunks new (%lld bytes), %zu chunks reused\n", s.files,
                    s.chunksNew, static_cast<long long>(s.bytesNew), s.chunksReused);
    }
    if (options->prune) {
        std::printf("mkupdate: pruned %zu chunks, %zu indexes\n", summary->pruned.chunks, summary->pruned.indexes);
    }
    return 0;
}
