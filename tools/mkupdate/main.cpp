// mkupdate: builds an update folder from a game folder, for tests, benchmarks and demos.
#include <cstdio>

#include <string>
#include <string_view>
#include <vector>

#include "tools/mkupdate/keygen.h"
#include "tools/mkupdate/options.h"
#include "tools/mkupdate/update_folder.h"
#include "tools/mkupdate/utf8_paths.h"

using namespace runegate::mkupdate;

namespace {

// Returns the exit status: 2 for a wrong command line, 1 when making or writing the key failed, 0
// when done.
int keygen(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "mkupdate: keygen wants the private key file to write\n%s", usageText);
        return 2;
    }
    auto publicKey = makeSigningKey(argv[2]);
    if (!publicKey) {
        std::fprintf(stderr, "mkupdate: %s\n", publicKey.error().text().c_str());
        return 1;
    }
    // The explanation goes to stderr so that stdout carries the key line alone and can be
    // redirected into a file.
    std::fprintf(stderr, "mkupdate: private key written to %s; keep it offline. Public key (PublicKey= in Runegate.ini):\n", argv[2]);
    std::printf("%s\n", publicKey->c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // args owns the text that the pointers in utf8Argv lead to, so it must stay unchanged and
    // alive as long as argv is in use. The new argv has no null pointer after its last entry:
    // readers have to stop at argc.
    std::vector<std::string> args = utf8Args(argc, argv);
    std::vector<char*> utf8Argv;
    for (auto& a : args) utf8Argv.push_back(a.data());
    argc = static_cast<int>(utf8Argv.size());
    argv = utf8Argv.data();
    // Taken before parseOptions, which would count the word as a folder. It is a command only as
    // the first argument.
    if (argc >= 2 && std::string_view(argv[1]) == "keygen") return keygen(argc, argv);
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "mkupdate: %s\n%s", options.error().c_str(), usageText);
        return 2;
    }
    // Has to come before the build: parseOptions answers a help request without checking or
    // filling in the folders.
    if (options->help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    // A skipped file is reported on stderr and does not by itself change the exit status.
    auto warn = [](const std::string& rel, const std::string& why) {
        std::fprintf(stderr, "mkupdate: warning: skipping %s: %s\n", rel.c_str(), why.c_str());
    };
    auto summary = buildUpdateFolder(*options, warn);
    if (!summary) {
        std::fprintf(stderr, "mkupdate: %s\n", summary.error().text().c_str());
        return 1;
    }
    // The casts make the 64-bit counts fit %lld on platforms where std::int64_t is a long.
    std::printf("mkupdate: %zu files, %lld bytes, %lld bytes compressed, in %s\n", summary->files,
                static_cast<long long>(summary->bytes), static_cast<long long>(summary->gzBytes),
                options->updateFolder.c_str());
    if (summary->hasStore) {
        const auto& p = summary->packs;
        std::printf("mkupdate: packs: %zu files in %zu chunks, %zu indexes written, %zu kept\n", p.files, p.chunks,
                    p.indexesWritten, p.indexesKept);
    }
    if (summary->bundleCount > 0) {
        const auto& b = summary->bundles;
        std::printf("mkupdate: bundles: %zu small files in %zu bundles, %zu written, %zu reused\n", b.files,
                    summary->bundleCount, b.written, b.reused);
    }
    if (options->prune) {
        std::printf("mkupdate: pruned %zu pack indexes, %zu objects of the old chunk store, %zu bundles\n",
                    summary->pruned.packs, summary->pruned.oldObjects, summary->prunedBundles);
    }
    return 0;
}
