// pack_folder <update folder>: makes the big files' gzip copies of a folder that mkupdate wrote
// packs with their indexes (tests/support/pack.h), so that the scripts can measure patches and
// resumes.

#include <cstdio>
#include <exception>

#include "support/pack.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pack_folder <update folder>\n");
        return 2;
    }
    try {
        runegate::testing::packBigFiles(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_folder: %s\n", e.what());
        return 1;
    }
    return 0;
}
