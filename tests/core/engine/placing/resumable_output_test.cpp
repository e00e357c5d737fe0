/*
 * Round-trips a valid piece record through encoding and decoding, then alters one property at a
 * time and expects decoding to return no pieces at all rather than a partial list.
 */
#include <gtest/gtest.h>

#include "core/engine/placing/resumable_output.h"

namespace runegate {
namespace {

// A record is taken only as it was written for this pack: anything else starts the file afresh
// rather than keep bytes no piece vouches for.
TEST(OutputPiecesTest, TakesOnlyARecordOfThisPack) {
    // Each piece is begin, end (exclusive) and next, with next anywhere from begin to end: 3 in
    // {3, 7, 3} is at the start, 8 in {7, 8, 8} at the end.
    const std::vector<OutputPiece> pieces{{0, 3, 2}, {3, 7, 3}, {7, 8, 8}};
    const std::string good = encodeOutputPieces(pieces);
    EXPECT_EQ(decodeOutputPieces(good, 8), pieces);

    auto with = [&](std::size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    // Member 3 belongs to neither piece, though the last end still matches the count of 8.
    const std::string gap = encodeOutputPieces({{0, 3, 0}, {4, 8, 4}});
    const std::string past = encodeOutputPieces({{0, 3, 4}, {3, 8, 3}});
    const std::string behind = encodeOutputPieces({{0, 3, 0}, {3, 8, 2}});
    // The bounds still join up from 0 to 8, so only the zero-length piece can cause the refusal.
    const std::string empty = encodeOutputPieces({{0, 0, 0}, {0, 8, 0}});
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t members;
    } cases[] = {
        {"another pack's count of members", good, 9},
        {"cut short", good.substr(0, good.size() - 1), 8},
        {"a byte more", good + '\0', 8},
        {"another magic", with(0, 'X'), 8},
        {"more pieces than written", with(8, 4), 8},
        {"no pieces", encodeOutputPieces({}), 0},
        {"a gap between pieces", gap, 8},
        {"a next past its piece", past, 8},
        {"a next before its piece", behind, 8},
        {"an empty piece", empty, 8},
        {"nothing", "", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeOutputPieces(c.bytes, c.members), std::nullopt) << c.what;
}

}  // namespace
}  // namespace runegate
