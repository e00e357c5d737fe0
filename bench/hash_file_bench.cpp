// Hashes one file with HashFile and prints its digest like sha256sum, so the benchmark
// script can time it beside openssl and sha256sum and check that all three agree.

#include <cstdio>

#include "core/hashing/hash_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hash_file_bench <file>\n");
        return 2;
    }
    auto digest = runegate::HashFile(argv[1], nullptr);
    if (!digest) {
        std::fprintf(stderr, "%s\n", digest.error().text().c_str());
        return 1;
    }
    std::printf("%s  %s\n", digest->c_str(), argv[1]);
    return 0;
}
