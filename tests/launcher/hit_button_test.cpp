// Which button is under the pointer, and which buttons can be used.

#include <gtest/gtest.h>

#include <vector>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/buttons.h"
#include "launcher_fixture.h"

namespace runegate::testing {
namespace {

TEST(HitButtonTest, EdgesOfTheButtons) {
    struct Row {
        int x, y, expected;
    };
    // Left and top edges belong to a button, right and bottom edges don't. Close therefore covers
    // x 918 to 947 and y 8 to 35, and play covers x 732 to 931 and y 454 to 525.
    const std::vector<Row> rows = {
        {918, 8, btnClose},     {947, 35, btnClose},  {948, 8, -1},  // right edge exclusive
        {918, 36, -1},          {918, 7, -1},
        {916, 20, -1},  // the column between minimise and close
        {915, 20, btnMinimize}, {886, 8, btnMinimize}, {885, 8, -1},
        {676, 330, btnWebsite}, {675, 330, -1},        {916, 340, -1},
        {800, 356, -1},  // between WEBSITE and REGISTER
        {800, 362, btnRegister}, {800, 419, btnFullCheck}, {800, 420, -1},
        {732, 454, btnPlay},    {931, 525, btnPlay},   {932, 525, -1},  {931, 526, -1},
        {0, 0, -1},             {-1, -1, -1},          {-30000, 20, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "(" << row.x << ", " << row.y << ")");
        EXPECT_EQ(hitButton(row.x, row.y), row.expected);
    }
}

TEST(HitButtonTest, MousePointReadsSigned16BitCoordinates) {
    struct Row {
        WORD low, high;
        int x, y;
    };
    // The words are the raw halves of the message parameter. Read as unsigned, 0xfffb would be
    // 65531, far to the right of the window; as a signed 16-bit number it is -5. The last row
    // holds both ends of the range.
    const std::vector<Row> rows = {
        {918, 8, 918, 8},
        {0xfffb, 8, -5, 8},         // left of the window while captured
        {20, 0xfffd, 20, -3},       // above it
        {0x8000, 0x7fff, -32768, 32767},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "(" << row.x << ", " << row.y << ")");
        POINT p = mousePoint(MAKELPARAM(row.low, row.high));
        EXPECT_EQ(p.x, row.x);
        EXPECT_EQ(p.y, row.y);
    }
}

// The launcher fixture is needed because the full check rule reads the global launcher.updateURL,
// which must start empty and not leak into other tests.
class BtnEnabledTest : public LauncherTest {};

TEST_F(BtnEnabledTest, TheRuleForEachButton) {
    struct Row {
        const char* name;
        std::int64_t index;
        const char* website;
        const char* url;
        bool busy, canPlay, expected;
    };
    const char* web = "https://example.org";
    const char* upd = "http://127.0.0.1/update/";
    // Each rule is tried with unrelated fields set against it: website stays usable while busy,
    // and play needs no address. An index without a rule of its own, such as 6, counts as enabled,
    // while -1 for no button does not.
    const std::vector<Row> rows = {
        {"none", -1, web, upd, false, true, false},
        {"close, even while busy", btnClose, "", "", true, false, true},
        {"minimise", btnMinimize, "", "", true, false, true},
        {"website without address", btnWebsite, "", upd, false, true, false},
        {"website", btnWebsite, web, "", true, false, true},
        {"full check", btnFullCheck, "", upd, false, false, true},
        {"full check while busy", btnFullCheck, "", upd, true, false, false},
        {"full check without update address", btnFullCheck, "", "", false, false, false},
        {"play", btnPlay, "", "", false, true, true},
        {"play while busy", btnPlay, "", "", true, true, false},
        {"play not allowed yet", btnPlay, "", "", false, false, false},
        {"any other index", 6, "", "", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        launcher.updateURL = row.url;
        // A new state for each row means that nothing carries over from the row before.
        UiState state;
        state.settings.WebsiteURL = row.website;
        state.busy = row.busy;
        state.canPlay = row.canPlay;
        EXPECT_EQ(btnEnabled(row.index, state), row.expected);
    }
}

TEST_F(BtnEnabledTest, RegisterNeedsItsAddress) {
    UiState state;
    // Default settings hold no register address, so the button starts out disabled.
    EXPECT_FALSE(btnEnabled(btnRegister, state));
    state.settings.RegisterURL = "https://example.org/register";
    EXPECT_TRUE(btnEnabled(btnRegister, state));
}

}  // namespace
}  // namespace runegate::testing
