/*
 * Pins the one-line text that describes a store's chunking. The default description must survive
 * decoding and encoding unchanged, the limits are tried at their edges, and a list of near misses
 * must be refused. The decoder takes one exact spelling, so that equal settings have equal text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/store_description.h"

namespace runegate {
namespace {

TEST(StoreDescriptionTest, RoundTripsAndRefusesEverythingElse) {
    const std::string text = "gear1 min=16384 avg=65536 max=262144 threshold=1048576";
    auto decoded = decodeStoreDescription(text);
    ASSERT_TRUE(decoded) << decoded.error().text();
    // The text spells out the defaults, so changing a default in StoreDescription fails here.
    EXPECT_EQ(*decoded, StoreDescription{});
    EXPECT_EQ(encodeStoreDescription(*decoded), text);
    // The edges of what the engine holds.
    EXPECT_TRUE(decodeStoreDescription("gear1 min=4096 avg=8192 max=8193 threshold=4096"));
    // The largest max accepted is 1048576; the list below refuses 1048577.
    EXPECT_TRUE(decodeStoreDescription("gear1 min=16384 avg=65536 max=1048576 threshold=1048576"));

    // The near misses cover spacing, field order, number spelling and range. For instance min=4095
    // is one below the accepted 4096, and the threshold with 22 digits does not fit in 64 bits.
    for (const char* bad : {
             "", "gear1", "gear2 min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=1048576 ",
             "gear1  min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144",
             "gear1 avg=65536 min=16384 max=262144 threshold=1048576",      // order is fixed
             "gear1 min=016384 avg=65536 max=262144 threshold=1048576",     // leading zero
             "gear1 min=+16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65535 max=262144 threshold=1048576",      // avg not a power of two
             "gear1 min=16384 avg=65536 max=16384 threshold=1048576",
             "gear1 min=16384 avg=65536 max=999999999999999 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=100",          // below min
             "gear1 min=16384 avg=65536 max=262144 threshold=1048576000000000000000",
             "GEAR1 min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=",
             "gear1 min=64 avg=128 max=129 threshold=64",                   // chunks the chunker can cut, but
             "gear1 min=4095 avg=8192 max=16384 threshold=1048576",         // too many of them per file,
             "gear1 min=16384 avg=65536 max=1048577 threshold=1048576",     // or too big to hold ahead
             "gear1 min=16384 avg=65536 max=16777216 threshold=1048576",
         }) {
        EXPECT_FALSE(decodeStoreDescription(bad)) << bad;
    }
}

}  // namespace
}  // namespace runegate
