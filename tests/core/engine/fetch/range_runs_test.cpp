#include "core/engine/fetch/range_runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine/transport/byte_range.h"

namespace runegate {
namespace {

// Each run as its pieces and bytes: {first, last, begin, end}.
using Runs = std::vector<std::vector<std::int64_t>>;

Runs plan(const std::vector<Piece>& pieces) {
    Runs out;
    for (const PieceRun& r : planRanges(pieces))
        out.push_back({static_cast<std::int64_t>(r.first), static_cast<std::int64_t>(r.last), r.begin, r.end});
    return out;
}

TEST(RangeRunsTest, GapsSpansAndOverlapsCutRuns) {
    constexpr std::int64_t gap = runGapLimit, span = runSpanLimit;
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        Runs runs;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"touching", {{0, 10}, {10, 20}}, {{0, 2, 0, 20}}},
        {"a gap just under the limit", {{0, 10}, {10 + gap - 1, 20 + gap}}, {{0, 2, 0, 20 + gap}}},
        {"a gap of the limit", {{0, 10}, {10 + gap, 20 + gap}}, {{0, 1, 0, 10}, {1, 2, 10 + gap, 20 + gap}}},
        {"a span of the limit", {{0, span / 2}, {span / 2, span}}, {{0, 2, 0, span}}},
        {"past the span", {{0, span / 2}, {span / 2, span + 1}}, {{0, 1, 0, span / 2}, {1, 2, span / 2, span + 1}}},
        {"one piece past the span", {{0, 2 * span}}, {{0, 1, 0, 2 * span}}},
        {"an overlap", {{0, 10}, {5, 15}, {15, 20}}, {{0, 1, 0, 10}, {1, 3, 5, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan(c.pieces), c.runs);
    }
}

}  // namespace
}  // namespace runegate
