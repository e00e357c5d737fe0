#include <gtest/gtest.h>

#include <sstream>

#include "tools/runegate-sync/log_progress.h"
#include "tools/runegate-sync/terminal_progress.h"

namespace runegate::sync {
namespace {

using Clock = ProgressDisplay::Clock;

Clock::time_point at(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

// Downloading stays at its default here; the speed test sets it for reports that belong to the
// download phase.
Progress progress(std::string status, std::string file, std::int64_t done = 0, std::int64_t total = 0) {
    Progress p;
    p.Status = std::move(status);
    p.FileName = std::move(file);
    p.AllDone = done;
    p.AllTotal = total;
    return p;
}

TEST(LogProgressTest, PrintsEachPhaseFirstAndLastAndAtMostOneChangeASecond) {
    std::ostringstream out;
    LogProgress log(out);
    log.report(progress("Connecting to update server...", ""), at(0));
    log.report(progress("Checking files 1 / 4", "a"), at(10));
    log.report(progress("Checking files 2 / 4", "b"), at(20));    // held back, then replaced
    log.report(progress("Checking files 3 / 4", "c"), at(1010));  // a second after the last line
    log.report(progress("Checking files 4 / 4", "d"), at(1100));  // held back until the phase ends
    // A new phase first releases the held back line of the old one, then prints at once, though
    // only 190 ms have passed since the line at 1010.
    log.report(progress("Downloading 1 / 3", "b", 10, 90), at(1200));
    log.report(progress("Downloading 1 / 3", "b", 20, 90), at(2500));  // bytes only
    // The report before this one had the same text, so it printed nothing and did not restart the
    // second. The wait counts from the line at 1200, and this one may print.
    log.report(progress("Downloading 2 / 3", "c", 30, 90), at(2600));
    log.report(progress("Downloading 3 / 3", "d", 60, 90), at(2700));  // held back until the end
    EXPECT_EQ(out.str(),
              "Connecting to update server...\n"
              "Checking files 1 / 4  a\n"
              "Checking files 3 / 4  c\n"
              "Checking files 4 / 4  d\n"
              "Downloading 1 / 3  b\n"
              "Downloading 2 / 3  c\n");
    log.finish();
    EXPECT_TRUE(out.str().ends_with("Downloading 2 / 3  c\nDownloading 3 / 3  d\n")) << out.str();
}

TEST(TerminalProgressTest, RedrawsOneLineInPlaceAtMostTenTimesASecond) {
    std::ostringstream out;
    TerminalProgress terminal(out, 80);
    Progress first = progress("Downloading 1 / 2", "a.txt", 10, 100);
    Progress third = progress("Downloading 2 / 2", "b.txt", 90, 100);
    terminal.report(first, at(0));
    terminal.report(progress("Downloading 1 / 2", "a.txt", 50, 100), at(99));  // too soon
    terminal.report(third, at(100));
    terminal.finish();
    // Each redraw returns to the first column, writes the line and erases what a longer earlier
    // line left behind. The report at 99 ms leaves no trace, and finish() wipes the line.
    EXPECT_EQ(out.str(), "\r" + progressLine(first, 80) + "\x1b[K\r" + progressLine(third, 80) + "\x1b[K\r\x1b[K");
}

TEST(TerminalProgressTest, LineShowsStatusBarAndFileWithinTheWidth) {
    struct Row {
        std::string name;
        Progress p;
        std::size_t width;
        std::string want;
        std::string speed;  // none unless given
    };
    // 50 of 200 is a quarter, so 5 of the 20 cells are filled. The last column stays free: width
    // 13 leaves 12 characters. At width 23 the 22 columns hold 24 bytes, since a two-byte
    // character counts as one column.
    const std::vector<Row> rows = {
        {"a quarter", progress("Downloading 1 / 2", "system/l2.exe", 50, 200), 80,
         "Downloading 1 / 2  [#####---------------] 25%  system/l2.exe"},
        {"no total, no bar", progress("Checking files 1 / 1", "a.txt", 0, 0), 80, "Checking files 1 / 1  a.txt"},
        {"more than the total", progress("Downloading 1 / 1", "a", 300, 200), 80,
         "Downloading 1 / 1  [####################] 100%  a"},
        {"cut to the width less one", progress("Checking files 1 / 1", "a.txt", 0, 0), 13, "Checking fil"},
        {"a character is one column and is never split",
         progress("Downloading 1 / 1", "\xC3\xA9t\xC3\xA9.txt", 0, 0), 23, "Downloading 1 / 1  \xC3\xA9t\xC3\xA9"},
        {"speed between the bar and the file", progress("Downloading 1 / 2", "system/l2.exe", 50, 200), 100,
         "Downloading 1 / 2  [#####---------------] 25%  2.4 MB/s, 1:05 left  system/l2.exe", "2.4 MB/s, 1:05 left"},
        {"the end goes first when it does not fit", progress("Downloading 1 / 2", "system/l2.exe", 50, 200), 60,
         "Downloading 1 / 2  [#####---------------] 25%  2.4 MB/s, 1:", "2.4 MB/s, 1:05 left"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(progressLine(row.p, row.width, row.speed), row.want);
    }
}

TEST(TerminalProgressTest, ShowsTheSpeedAndTimeLeftOfTheDownloadPhaseOnly) {
    std::ostringstream out;
    TerminalProgress terminal(out, 100);
    auto downloading = [](std::int64_t done) {
        Progress p = progress("Downloading 1 / 1", "big.pak", done, 10'000'000);
        p.Downloading = true;
        p.Received = done;
        return p;
    };
    // 1 MB/s for a second: a tenth done, nine seconds left.
    for (int ms = 0; ms <= 1000; ms += 100) terminal.report(downloading(ms * 1000), at(ms));
    EXPECT_TRUE(out.str().ends_with("\r" + progressLine(downloading(1'000'000), 100, "1.0 MB/s, 0:09 left") + "\x1b[K"))
        << out.str();

    // Checking again (a second run's start): no speed, and a download after it is measured afresh.
    terminal.report(progress("Checking files 1 / 1", "big.pak", 0, 10'000'000), at(1100));
    terminal.report(downloading(0), at(1200));
    EXPECT_TRUE(out.str().ends_with("\r" + progressLine(downloading(0), 100) + "\x1b[K")) << out.str();
}

// The speed is of the bytes on the wire: while a retry makes up what a cut transfer lost, the
// bar holds and the line goes on at its own speed; once nothing comes at all, after a few
// seconds the server is awaited.
TEST(TerminalProgressTest, TheSpeedIsOfTheBytesOnTheWire) {
    std::ostringstream out;
    TerminalProgress terminal(out, 100);
    auto downloading = [](std::int64_t bar, std::int64_t wire) {
        Progress p = progress("Downloading 1 / 1", "big.pak", bar, 10'000'000);
        p.Downloading = true;
        p.Received = wire;
        return p;
    };
    auto lastLine = [&] { return out.str().substr(out.str().rfind('\r')); };
    // 300 kB/s throughout; a cut at 6 s lost 600 kB, so the bar holds for two seconds.
    for (int ms = 0; ms <= 8000; ms += 100) terminal.report(downloading(std::min(ms, 6000) * 300, ms * 300), at(ms));
    const Progress held = downloading(1'800'000, 2'400'000);
    EXPECT_EQ(lastLine(), "\r" + progressLine(held, 100, "300 kB/s, 0:28 left") + "\x1b[K");

    // Then the transfer stalls: a report a second, the same bytes.
    for (int second = 1; second <= 5; ++second) terminal.report(held, at(8000 + second * 1000));
    EXPECT_EQ(lastLine(), "\r" + progressLine(held, 100, "waiting for the server") + "\x1b[K");
}

}  // namespace
}  // namespace runegate::sync
