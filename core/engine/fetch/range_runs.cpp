/*
 * One greedy pass: a piece either extends the newest run or opens another, so earlier runs are
 * final.
 */
#include "core/engine/fetch/range_runs.h"

#include "core/engine/transport/byte_range.h"

namespace runegate {

std::vector<PieceRun> planRanges(std::span<const Piece> pieces) {
    std::vector<PieceRun> runs;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!runs.empty()) {
            PieceRun& run = runs.back();
            // Without the first test an overlap would pass as a small gap: 90 after 100 gives -10.
            if (p.begin >= run.end && p.begin - run.end < runGapLimit && p.end - run.begin <= runSpanLimit) {
                run.last = i + 1;
                run.end = p.end;
                continue;
            }
        }
        runs.push_back(PieceRun{i, i + 1, p.begin, p.end});
    }
    return runs;
}

}  // namespace runegate
