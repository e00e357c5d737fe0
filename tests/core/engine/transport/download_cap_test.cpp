#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/noise.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// The cap on the real clock, against the scripted server on loopback: four transfers at once
// share one cap. Only the direction that a loaded machine can't spoil is asserted: the run
// takes no less than its bytes at the cap allow, less a tenth.
TEST(DownloadCapTest, AllTransfersTogetherStayWithinTheCap) {
    UpdateFixture f;
    const std::int64_t cap = 128 * 1024;
    f.engine->DownloadLimit = cap;
    f.engine->Transfers = 4;
    f.engine->RetryWait = [](std::chrono::seconds) {};
    Manifest m;
    std::int64_t bytes = 0;
    for (unsigned i = 0; i < 4; ++i) {
        m.Files.push_back(f.publish("f" + std::to_string(i) + ".dat", noise(96 * 1024, i + 1)));
        bytes += m.Files.back().GzSize;
    }

    const auto start = std::chrono::steady_clock::now();
    SyncResult result = f.engine->Sync(Context::background(), m, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 4);
    const double rate = static_cast<double>(bytes) / took.count();
    EXPECT_LE(rate, cap * 1.1) << bytes << " bytes in " << took.count() << " s";
}

}  // namespace
}  // namespace runegate
