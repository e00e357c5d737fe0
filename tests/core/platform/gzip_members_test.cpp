#include <gtest/gtest.h>

#include "core/platform/gzip_members.h"
#include "support/gzip.h"
#include "support/noise.h"
#include "support/scripted_reader.h"

namespace runegate {
namespace {

using namespace testing;

// A stream cut or damaged anywhere holds whole members up to the last one before the cut.
TEST(GzipMembersTest, FindsTheEndOfTheLastWholeMember) {
    const std::string a = gzipBytes(noise(70000, 1)), b = gzipBytes("second"), c = gzipBytes(noise(3000, 2));
    const std::string all = a + b + c;
    const std::int64_t endA = static_cast<std::int64_t>(a.size()), endB = endA + static_cast<std::int64_t>(b.size());
    std::string badCrc = all;
    badCrc[a.size() + b.size() - 6] ^= 1;  // b's CRC-32
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t end;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"all whole", all, static_cast<std::int64_t>(all.size())},
        {"cut in the first member", all.substr(0, 1000), 0},
        {"cut in the second header", all.substr(0, a.size() + 4), endA},
        {"cut in the second trailer", all.substr(0, a.size() + b.size() - 1), endA},
        {"cut right after the second", all.substr(0, a.size() + b.size()), endB},
        {"a damaged CRC", badCrc, endA},
        {"garbage after whole members", a + b + "not gzip at all", endB},
        // Padding is no member: a fetch goes on at the zeros (and gets them again).
        {"zeros after the last member", all + std::string(5000, '\0'), static_cast<std::int64_t>(all.size())},
        {"zeros then a member", a + b + std::string(8, '\0') + c, endB},
    };
    for (const Case& k : cases) {
        for (std::size_t piece : {std::size_t{7}, SIZE_MAX}) {
            SCOPED_TRACE(std::string(k.name) + ", pieces of " + std::to_string(piece));
            ScriptedReader source(k.bytes, piece);
            auto end = wholeMembersEnd(source);
            ASSERT_TRUE(end) << end.error().text();
            EXPECT_EQ(*end, k.end);
        }
    }
}

}  // namespace
}  // namespace runegate
