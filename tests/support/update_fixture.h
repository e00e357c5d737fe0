#pragma once
// A game folder and an update folder served by the scripted server, for download tests.

#include <string>

#include "core/engine/api/engine.h"
#include "core/platform/sha256.h"
#include "support/gzip.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace runegate::testing {

inline std::string sha256Hex(const std::string& data) {
    Sha256 sha;
    sha.update(data);
    return sha.hex();
}

struct UpdateFixture {
    TestServer server;
    TempDir game;
    std::unique_ptr<Engine> engine = NewEngine(game.path(), server.url("/update"));

    // Publishes content as the gzip copy of rel and returns its manifest entry.
    FileEntry publish(const std::string& rel, const std::string& content) {
        std::string gz = gzipBytes(content);
        server.route("/update/files/" + rel + ".gz", respondWith(200, gz));
        return FileEntry{rel, static_cast<std::int64_t>(content.size()), sha256Hex(content),
                         static_cast<std::int64_t>(gz.size())};
    }
};

}  // namespace runegate::testing
