// mkupdate: the operator's tool that builds an update folder from a game folder (also used by the
// tests, benchmarks and demos).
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

// Ends the messages about wrong arguments, where the full usage text would bury the error itself.
constexpr const char* helpHint = "mkupdate: \"mkupdate --help\" lists the options\n";

// argv holds the program, "keygen" and the path, hence exactly three. Returns 2 for wrong
// arguments, 1 when the key could not be made and 0 when it was, the same codes as main.
int keygen(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "mkupdate: keygen wants one argument, the private key file to write (such as signing.key)\n%s",
                     helpHint);
        return 2;
    }
    auto publicKey = makeSigningKey(argv[2]);
    if (!publicKey) {
        std::fprintf(stderr, "mkupdate: %s\n", publicKey.error().text().c_str());
        return 1;
    }
    // The explanation goes to stderr and the key alone to stdout, so redirecting stdout captures
    // just the key line.
    std::fprintf(stderr, "mkupdate: private key written to %s; keep it offline. Public key (PublicKey= in Runegate.ini):\n", argv[2]);
    std::printf("%s\n", publicKey->c_str());
    return 0;
}

// Reports a finished build. The first line is printed for every build; the others depend on what
// the build did or was asked to do. Results go to stdout, and the warning about links to stderr.
void printSummary(const Options& options, const Summary& summary) {
    std::printf("mkupdate: %zu files, %lld bytes, %lld bytes compressed, in %s\n", summary.files,
                static_cast<long long>(summary.bytes), static_cast<long long>(summary.gzBytes),
                options.updateFolder.c_str());
    if (summary.hasStore) {
        const auto& p = summary.packs;
        std::printf("mkupdate: packs: %zu files in %zu chunks, %zu indexes written, %zu kept\n", p.files, p.chunks,
                    p.indexesWritten, p.indexesKept);
    }
    if (summary.bundleCount > 0) {
        const auto& b = summary.bundles;
        std::printf("mkupdate: bundles: %zu small files in %zu bundles, %zu written, %zu reused\n", b.files,
                    summary.bundleCount, b.written, b.reused);
    }
    // Tests the option and not the counts, so a prune that found nothing still prints its zeros.
    if (options.prune) {
        std::printf("mkupdate: pruned %zu pack indexes, %zu objects of the old chunk store, %zu bundles\n",
                    summary.pruned.packs, summary.pruned.oldObjects, summary.prunedBundles);
        std::printf("mkupdate: pruned %zu gzip copies under files/ that the manifest no longer names\n",
                    summary.prunedOldCopies);
        std::printf("mkupdate: pruned %zu copies\n", summary.prunedCopies);
    }
    if (summary.removed > 0) {
        std::printf("mkupdate: %zu files that left the game listed as removed: launchers delete them where they "
                    "put them (--never-remove keeps a path off the list)\n",
                    summary.removed);
    }
    // The text is empty unless a hard link was refused, so it serves both as the condition and as
    // the reason shown.
    if (!summary.linkFailure.empty()) {
        std::fprintf(stderr,
                     "mkupdate: warning: copies/ could not be hard links of files/ here (%s): it holds a second "
                     "copy of every file, %lld bytes more to store and upload; build on a file system with hard "
                     "links (NTFS, ext4...) to store them once\n",
                     summary.linkFailure.c_str(), static_cast<long long>(summary.copiedBytes));
    }
    const ChannelChoice& channel = summary.channel;
    // A folder given its first channel prints nothing here, since no earlier channel is left
    // behind. Going from "live" to "test" does print, because launchers holding "live" will refuse
    // the folder.
    if (!channel.kept.empty() && channel.channel != channel.kept) {
        std::printf("mkupdate: the folder is now on channel %s, no longer %s: launchers that took %s refuse it until "
                    "their player deletes Runegate.trust\n",
                    channel.channel.c_str(), channel.kept.c_str(), channel.kept.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // args owns the text that the char pointers below point into, so it must stay alive and
    // unchanged for as long as argv is used.
    std::vector<std::string> args = utf8Args(argc, argv);
    std::vector<char*> utf8Argv;
    for (auto& a : args) utf8Argv.push_back(a.data());
    argc = static_cast<int>(utf8Argv.size());
    argv = utf8Argv.data();
    if (argc < 2) {
        std::fputs(usageText, stderr);
        return 2;
    }
    // Tested before parseOptions, because keygen takes a plain file path and none of the build
    // options.
    if (std::string_view(argv[1]) == "keygen") return keygen(argc, argv);
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "mkupdate: %s\n%s", options.error().c_str(), helpHint);
        return 2;
    }
    // Help that was asked for is a result: stdout and code 0. The same text for a call without
    // arguments goes to stderr with code 2.
    if (options->help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    // Called for a file that is left out; the build goes on without it, so a warning does not
    // change the exit code.
    auto warn = [](const std::string& rel, const std::string& why) {
        std::fprintf(stderr, "mkupdate: warning: skipping %s: %s\n", rel.c_str(), why.c_str());
    };
    auto summary = buildUpdateFolder(*options, warn);
    if (!summary) {
        std::fprintf(stderr, "mkupdate: %s\n", summary.error().text().c_str());
        return 1;
    }
    printSummary(*options, *summary);
    return 0;
}
