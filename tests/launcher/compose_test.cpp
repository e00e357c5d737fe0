// The composed screen, checked on canvas pixels where glyphs don't matter. The background
// is a plain grey here, so every blend has a value worked out by hand.

#include <gtest/gtest.h>

#include <vector>

#include "canvas_fixture.h"
#include "cmd/Runegate/app/config.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/compose.h"
#include "cmd/Runegate/window/progress_bars.h"
#include "cmd/Runegate/window/status_lines.h"
#include "core/engine/api/failure_lines.h"
#include "launcher_fixture.h"

namespace runegate::testing {
namespace {

// The same value in all three channels, equal to the byte that SetUp writes into the background. A
// pixel that still reads grey after a render therefore shows the bare background, and many checks
// below use that to prove that nothing was drawn.
constexpr Colour grey{100, 100, 100};
constexpr Colour bronze{120, 92, 38};
// The two ends of the vertical gradient in a bar's filled part: barTop is expected in the first
// row inside the frame, barBottom in the last.
constexpr Colour barTop{250, 214, 120};
constexpr Colour barBottom{176, 128, 40};

// Each test changes the UiState through set(), draws the whole screen with render() and then reads
// pixels back from the canvas. gtest builds a new fixture for each test, so the state starts fresh
// there, but the rows of a table inside one test share it: a field that a row doesn't set keeps
// its value from the row before.
class ComposeTest : public LauncherTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the launcher's own set-up has to be called by
        // hand.
        LauncherTest::SetUp();
        ensureCanvas();
        // Replaces whatever background the shared canvas holds with bytes of 100. As all colour
        // channels are equal, the order of the channels in a pixel doesn't matter. The next line
        // sets each fourth byte, at offsets 3, 7, 11 and so on, to 255.
        canvas.background.assign(canvasBytes, 100);
        for (std::size_t i = 3; i < canvasBytes; i += 4) canvas.background[i] = 255;
    }

    // A reference to the test program's one canvas, so pixels drawn by an earlier test are still
    // on it. A test has to render or paint before it reads.
    Canvas& canvas = testCanvas();
    UiState state;

    template <class Change>
    void set(Change change) {
        change(state);
    }
    // The qualified name is needed: inside the class a plain render would find this member, which
    // takes no arguments, instead of the function that draws.
    void render() { runegate::render(canvas, state); }

    // Copies the pixels row by row, with right and bottom exclusive. As the result is a copy, it
    // can be compared with another one taken after a later render has drawn over the canvas.
    std::vector<Colour> region(int left, int top, int right, int bottom) {
        std::vector<Colour> pixels;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) pixels.push_back(pixelAt(x, y));
        }
        return pixels;
    }

    // Whether some pixel of the rectangle is clearly red rather than grey or light.
    bool hasRed(int left, int top, int right, int bottom) {
        for (Colour c : region(left, top, right, bottom)) {
            // The margin of 80 keeps the warm colours of the frame and bars from counting as red:
            // bronze has 120 - 92 = 28, barTop 250 - 214 = 36 and barBottom 176 - 128 = 48. The
            // red of an offline server light has 230 - 90 = 140.
            if (c.r > c.g + 80) return true;
        }
        return false;
    }
};

struct Point {
    int x, y;
    Colour expected;
};

TEST_F(ComposeTest, WindowHasABronzeBorderRing) {
    render();
    EXPECT_EQ(pixelsNotOf(bronze, 0, 0, canvasWidth, 1), 0);
    EXPECT_EQ(pixelsNotOf(bronze, 0, canvasHeight - 1, canvasWidth, canvasHeight), 0);
    EXPECT_EQ(pixelsNotOf(bronze, 0, 0, 1, canvasHeight), 0);
    EXPECT_EQ(pixelsNotOf(bronze, canvasWidth - 1, 0, canvasWidth, canvasHeight), 0);
    // The pixel diagonally inside the corner is still background, so the ring is one pixel wide
    // there.
    EXPECT_EQ(pixelAt(1, 1), grey);
}

TEST_F(ComposeTest, BarFillsItsFractionOfTheInside) {
    constexpr Colour black{0, 0, 0};
    constexpr Colour track{18, 14, 9};  // (20, 16, 10) at alpha 230 over black
    struct Row {
        double fraction;
        std::vector<Point> points;
    };
    // The frame takes one pixel on each side, which leaves x = 31 to 708, or 678 pixels, to fill.
    // Half of that is 339, so 369 is the last filled column and 370 the first of the track. At 1
    // the fill ends at 708, and 709 is the frame.
    const std::vector<Row> rows = {
        {0, {{31, 491, track}, {708, 496, track}}},
        {0.5, {{31, 491, barTop}, {369, 491, barTop}, {369, 496, barBottom}, {370, 491, track}}},
        {1, {{31, 491, barTop}, {708, 491, barTop}, {708, 496, barBottom}, {709, 491, bronze}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "fraction " << row.fraction);
        // The track is translucent, so its colour depends on what lies under it. Without a fresh
        // black canvas it would blend over the bar of the row before.
        paintCanvas(black);
        bar(canvas, 30, 490, 710, 498, row.fraction);
        for (Point p : row.points) EXPECT_EQ(pixelAt(p.x, p.y), p.expected) << p.x << ", " << p.y;
        EXPECT_EQ(pixelsNotOf(bronze, 30, 490, 710, 491), 0) << "frame";
        EXPECT_EQ(pixelsNotOf(bronze, 30, 497, 710, 498), 0) << "frame";
    }
}

TEST_F(ComposeTest, ProgressAreaFollowsShowProgressAndCanPlay) {
    constexpr Colour track{27, 24, 18};  // (20, 16, 10) at alpha 230 over grey
    struct Row {
        const char* name;
        bool showProgress, canPlay;
        std::vector<Point> points;
    };
    // The upper bar shows fileFrac and the lower one totalFrac. A quarter of 678 is 169.5, cut to
    // 169 pixels, so the lower fill ends at x = 199. In the second row the lower bar is full
    // although totalFrac is still 0.25: canPlay without showProgress decides that, not the
    // fraction.
    const std::vector<Row> rows = {
        {"file half done, run a quarter", true, false,
         {{30, 490, bronze}, {369, 491, barTop}, {370, 491, track},
          {30, 504, bronze}, {199, 505, barTop}, {200, 505, track}}},
        {"done and playable: only a full total bar", false, true,
         {{30, 490, grey}, {100, 494, grey}, {30, 504, bronze}, {31, 505, barTop}, {708, 516, barBottom}}},
        {"neither: no bars", false, false, {{30, 490, grey}, {30, 504, grey}, {200, 510, grey}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.showProgress = row.showProgress;
            s.canPlay = row.canPlay;
            s.fileFrac = 0.5;
            s.totalFrac = 0.25;
        });
        render();
        for (Point p : row.points) EXPECT_EQ(pixelAt(p.x, p.y), p.expected) << p.x << ", " << p.y;
    }
}

TEST_F(ComposeTest, SpeedStandsUnderTheOverallBarWhileTheProgressAreaShows) {
    struct Row {
        const char* name;
        bool showProgress;
        const char* speed;
        bool drawn;
    };
    const std::vector<Row> rows = {
        {"downloading", true, "2.4 MB/s, 1:05 left", true},
        {"not measured yet", true, "", false},
        {"progress hidden", false, "2.4 MB/s, 1:05 left", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.showProgress = row.showProgress;
            s.speed = row.speed;
        });
        render();
        EXPECT_EQ(pixelsNotOf(grey, 400, 530, 710, 548) > 0, row.drawn);
        // The rows just above the text must stay bare in all three cases, so a speed line that
        // moves up towards the bar fails here even when it is drawn as expected.
        EXPECT_EQ(pixelsNotOf(grey, 400, 519, 710, 530), 0) << "clear of the bar";
    }
}

TEST_F(ComposeTest, PercentageIsTruncated) {
    auto percentage = [&](double totalFrac) {
        set([&](UiState& s) {
            s.showProgress = true;
            s.totalFrac = totalFrac;
        });
        render();
        // Even at 0.99 the fill reaches past x = 700, well to the right of this region. What lies
        // behind the digits is thus the same each time, and a difference can come only from the
        // text.
        return region(330, 503, 410, 519);  // the bar is filled here in all three
    };
    const auto at99 = percentage(0.99);
    EXPECT_EQ(percentage(0.999), at99) << "0.999 shows 99%, never 100%";
    EXPECT_NE(percentage(1.0), at99);
}

TEST_F(ComposeTest, SmallButtonLooks) {
    struct Row {
        const char* name;
        const char* website;
        // The number 2 stands for this button in hover and pressed, and -1 for no button at all.
        std::int64_t hover, pressed;
        Colour frame, second, lastButOne;  // at (676, 330), (678, 331) and (678, 354)
    };
    // The last two colours are taken near the top and the bottom of the button. Disabled, they are
    // equal, so the face is flat; usable, it darkens downwards, from 68 to 37 in red; pressed, the
    // gradient is turned round, from 61 to 88. The second row shows that hover changes nothing on
    // a disabled button.
    const std::vector<Row> rows = {
        {"no address: disabled", "", -1, -1, {70, 62, 50}, {41, 38, 35}, {41, 38, 35}},
        {"no address, pointer on it: still disabled", "", 2, -1, {70, 62, 50}, {41, 38, 35}, {41, 38, 35}},
        {"usable", "https://example.org", -1, -1, {232, 194, 106}, {68, 52, 23}, {37, 29, 12}},
        {"hover", "https://example.org", 2, -1, {232, 194, 106}, {108, 82, 33}, {63, 47, 18}},
        {"pressed", "https://example.org", 2, 2, {232, 194, 106}, {61, 46, 20}, {88, 67, 27}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.settings.WebsiteURL = row.website;
            s.hover = row.hover;
            s.pressed = row.pressed;
        });
        render();
        EXPECT_EQ(pixelAt(676, 330), row.frame);
        EXPECT_EQ(pixelAt(915, 355), row.frame);
        EXPECT_EQ(pixelAt(678, 331), row.second);
        EXPECT_EQ(pixelAt(678, 354), row.lastButOne);
    }
}

TEST_F(ComposeTest, FullCheckNeedsAnUpdateAddressAndNoRun) {
    struct Row {
        const char* name;
        const char* url;
        bool busy;
        Colour frame;
    };
    const std::vector<Row> rows = {
        {"usable", "http://127.0.0.1/update/", false, {232, 194, 106}},
        {"busy", "http://127.0.0.1/update/", true, {70, 62, 50}},
        {"not configured", "", false, {70, 62, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The update address is not part of the UiState, so it is set on the launcher itself, and
        // before render(), which has to see it.
        launcher.updateURL = row.url;
        set([&](UiState& s) { s.busy = row.busy; });
        render();
        EXPECT_EQ(pixelAt(676, 394), row.frame);
    }
}

TEST_F(ComposeTest, PlayButtonLooks) {
    struct Row {
        const char* name;
        bool busy, canPlay;
        std::int64_t hover, pressed;
        Colour frame, inner, gradient;  // at (732, 454), (733, 455) and (734, 456)
    };
    const Colour lightFrame{255, 240, 190}, darkOutline{120, 84, 20};
    // The first row has canPlay set and is still drawn disabled: busy wins over it. The second has
    // the pointer on the button, number 5, and hover does not light it up while canPlay is false.
    const std::vector<Row> rows = {
        {"busy", true, true, -1, -1, {100, 90, 74}, {69, 63, 53}, {69, 63, 53}},
        {"not allowed yet", false, false, 5, -1, {100, 90, 74}, {69, 63, 53}, {69, 63, 53}},
        {"usable", false, true, -1, -1, lightFrame, darkOutline, {238, 201, 113}},
        {"hover", false, true, 5, -1, lightFrame, darkOutline, {253, 223, 137}},
        {"pressed", false, true, 5, 5, lightFrame, darkOutline, {171, 121, 41}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.busy = row.busy;
            s.canPlay = row.canPlay;
            s.hover = row.hover;
            s.pressed = row.pressed;
        });
        render();
        EXPECT_EQ(pixelAt(732, 454), row.frame);
        EXPECT_EQ(pixelAt(931, 525), row.frame);
        EXPECT_EQ(pixelAt(733, 455), row.inner);
        EXPECT_EQ(pixelAt(734, 456), row.gradient);
    }
}

TEST_F(ComposeTest, PlayButtonSaysWaitWhileBusy) {
    auto label = [&](bool busy) {
        set([&](UiState& s) { s.busy = busy; });
        render();
        // Leaves out the button's outer frame, whose colour also depends on the state, and
        // compares what is inside it, where the label stands.
        return region(733, 455, 931, 525);
    };
    EXPECT_NE(label(true), label(false));
}

TEST_F(ComposeTest, WindowControlsAreTintedUnderThePointer) {
    const Colour closeTint{151, 48, 39};     // (160, 40, 30) at alpha 220 over grey
    const Colour minimiseTint{65, 56, 39};   // (60, 50, 30) at alpha 220 over grey
    struct Row {
        std::int64_t hover;
        Colour close, minimise;  // corners (919, 9) and (887, 9)
    };
    // Hover 0 is the close control and 1 the minimise control. The last row, with the pointer on
    // the play button, shows that another control's hover tints neither.
    const std::vector<Row> rows = {
        {-1, grey, grey},
        {0, closeTint, grey},
        {1, grey, minimiseTint},
        {5, grey, grey},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "hover " << row.hover);
        set([&](UiState& s) { s.hover = row.hover; });
        render();
        EXPECT_EQ(pixelAt(919, 9), row.close);
        EXPECT_EQ(pixelAt(947, 35), row.close);
        EXPECT_EQ(pixelAt(887, 9), row.minimise);
        EXPECT_EQ(pixelAt(917, 20), grey) << "the column between the two is never tinted";
    }
}

TEST_F(ComposeTest, ServerLights) {
    const Colour green{90, 210, 110}, red{230, 90, 70}, muted{170, 162, 146};
    struct Server {
        std::int64_t state;
        const char* address;
        Colour light;
        bool word;  // a word ("Online", "Offline", "Checking..."), not "-": it reaches left of x = 905
    };
    struct Row {
        const char* name;
        Server login, game;
    };
    const Server online{1, "127.0.0.1:2106", green, true};
    const Server offline{2, "127.0.0.1:7777", red, true};
    const Server checking{0, "127.0.0.1:7777", muted, true};
    const Server none{0, "", muted, false};
    // State 0 means no result yet, and only there does the address matter: with one the row says
    // that it is checking, without one it shows "-". States 1 and 2 give the light and the word
    // even when the address is empty, as the last row checks.
    const std::vector<Row> rows = {
        {"online, offline", online, offline},
        {"not probed yet, no address", checking, none},
        {"no address, not probed yet", none, checking},
        {"a result counts even without an address", {1, "", green, true}, {2, "", red, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.loginStatus = row.login.state;
            s.settings.LoginServer = row.login.address;
            s.gameStatus = row.game.state;
            s.settings.GameServer = row.game.address;
        });
        render();
        // Pairs each server with the top of its row on the screen. The light is read 9 pixels
        // below that, at y = 285 and 309, and the word is looked for in the 18 rows from the top,
        // left of where a lone "-" would stand.
        for (auto [server, y] : {std::pair{row.login, 276}, {row.game, 300}}) {
            SCOPED_TRACE(y == 276 ? "login row" : "game row");
            EXPECT_EQ(pixelAt(682, y + 9), server.light);
            EXPECT_EQ(pixelsNotOf(grey, 820, y, 905, y + 18) > 0, server.word);
        }
    }
}

TEST_F(ComposeTest, StatusLineIsRedForAnError) {
    for (bool isError : {true, false}) {
        SCOPED_TRACE(isError ? "error" : "no error");
        set([&](UiState& s) {
            // The text is the same in both passes, so only statusIsError can make the difference
            // in colour.
            s.status = "Update failed: system/l2.exe: checksum mismatch";
            s.statusIsError = isError;
        });
        render();
        EXPECT_EQ(hasRed(30, 450, 710, 472), isError);
    }
}

// A failure's text too long for the status line goes on beneath it, cut at a blank, in the
// launcher's fonts: nothing of it is lost, however the font measures.
TEST_F(ComposeTest, ALongStatusGoesOnBeneathInsteadOfBeingCut) {
    const std::string inUse =
        "Update failed: system/Interface.u: a game file is in use - close Lineage II and press Full Check";
    // Measures as the launcher does, in the bold font against the 680 pixels between x = 30 and
    // 710, so the split tested here is the one for the real line width.
    auto fits = [&](std::string_view line) { return textWidth(canvas, line, "bold") <= 680; };
    const StatusLines lines = statusLines(inUse, "", fits);
    ASSERT_FALSE(lines.second.empty()) << "the text fits one line: the test needs a longer one";
    // Joining the two parts with one blank must give the whole text back: the split drops just the
    // blank it cuts at, and no word is lost or repeated.
    EXPECT_EQ(lines.first + " " + lines.second, inUse);
    EXPECT_TRUE(lines.second.ends_with("press Full Check"));

    struct Row {
        const char* name;
        std::string status;
        bool beneath;
    };
    const std::vector<Row> rows = {
        {"too long", inUse, true},
        {"fits", "Update failed: a.dat: the disk is full", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.status = row.status;
            s.statusIsError = true;
        });
        render();
        EXPECT_TRUE(hasRed(30, 450, 710, 472));
        // Red beneath the status line can only be the rest of the status here, as these rows set
        // no detail. The short text must leave that strip without any.
        EXPECT_EQ(hasRed(30, 472, 710, 490), row.beneath);
    }
}

// The line beneath the status line says its cause or what to do while no progress shows;
// during a run the file's name and its bar stand there.
TEST_F(ComposeTest, TheDetailStandsBeneathTheStatusWhileNoProgressShows) {
    struct Row {
        const char* name;
        std::string detail;
        bool showProgress;
        bool drawn;
    };
    const std::vector<Row> rows = {
        {"a cause", "No server has that name - check UpdateUrl in Runegate.ini.", false, true},
        {"none", "", false, false},
        {"progress shows", "No server has that name - check UpdateUrl in Runegate.ini.", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set([&](UiState& s) {
            s.status = "Cannot reach the update server. You can still play.";
            s.statusIsError = true;
            s.statusDetail = row.detail;
            s.showProgress = row.showProgress;
            // The file's name stands in the same strip during a run. Left in place, it would
            // colour the pixels and hide whether the detail was drawn.
            s.fileName.clear();
        });
        render();
        EXPECT_EQ(pixelsNotOf(grey, 30, 472, 710, 489) > 0, row.drawn);
    }
}

// The lines that stand beneath the status line alone fit it in the launcher's font (Wine's
// stands in for it, wider than the one Windows has): their cure is never what is cut.
TEST_F(ComposeTest, EveryCauseCureAndSkippedSettingFitsTheLineBeneath) {
    std::vector<std::string> lines;
    // Walks the enum by number, both ends included, so it relies on the values from Unnamed to
    // FileInUse having no gaps. A fault added after FileInUse is not covered until the end of the
    // loop is moved.
    for (int f = static_cast<int>(Fault::Unnamed); f <= static_cast<int>(Fault::FileInUse); ++f) {
        const Error error("x", ErrorKind::Definite, static_cast<Fault>(f));
        lines.push_back(unreachableCause(error));
        lines.push_back(failureLines(SyncResult{0, error, "maps/world.dat"}).detail);
    }
    // Each skipped setting alone and then both together, as the note for both has to fit the same
    // single line.
    for (const IniMap& ini : {IniMap{{"downloadlimit", "2 MB/s"}}, IniMap{{"mirrorurls", "mirror.example.org/update/"}},
                              IniMap{{"downloadlimit", "2 MB/s"}, {"mirrorurls", "mirror.example.org/update/"}}})
        lines.push_back(skippedSettingsNote(skippedSettings(ini)));
    for (const std::string& line : lines) EXPECT_LE(textWidth(canvas, line, "text"), 680) << line;
}

TEST_F(ComposeTest, TitleIsTheServerNameInCapitals) {
    // Returns the pixels of the title area, so two names count as the same title when they are
    // drawn alike. No expected glyphs have to be stored, and the test holds with any font.
    auto title = [&](const char* serverName) {
        set([&](UiState& s) { s.settings.ServerName = serverName; });
        render();
        return region(30, 14, 700, 96);
    };
    const auto kestrana = title("KESTRANA");
    EXPECT_EQ(title(""), kestrana) << "empty: the default name";
    EXPECT_EQ(title("kestrana"), kestrana);
    // The bytes c3 89 are the UTF-8 form of the capital letter and c3 a9 below that of the small
    // one. A hex escape runs on over every hex digit that follows, and it ends here only because M
    // is not one; a name going on with A to F would need the literal split.
    const auto emeraude = title("\xc3\x89MERAUDE");
    EXPECT_EQ(title("\xc3\xa9meraude"), emeraude) << "letters beyond ASCII too";
    EXPECT_NE(emeraude, kestrana);
}

TEST_F(ComposeTest, NewsPanelShowsThreeItemsOrTheMessage) {
    // Sets both the items and the message on each call, so the order in which the comparisons
    // below evaluate their two sides does not matter.
    auto newsPanel = [&](int items, const char* message) {
        set([&](UiState& s) {
            s.news.assign(items, NewsItem{"12 Dec", "Winter event", "Snow falls on the castle."});
            s.newsMessage = message;
        });
        render();
        // Copies the bytes of the whole canvas, as the next render draws over them. The
        // comparisons thus cover the full screen, not just the panel, and nothing else in the
        // state may change between two calls.
        return std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end());
    };
    EXPECT_EQ(newsPanel(5, ""), newsPanel(3, "")) << "items after the third are not drawn";
    EXPECT_EQ(newsPanel(3, "Loading news..."), newsPanel(3, "")) << "the message only without items";
    EXPECT_NE(newsPanel(0, "Loading news..."), newsPanel(0, ""));
}

}  // namespace
}  // namespace runegate::testing
