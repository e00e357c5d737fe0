/*
 * Draws progress as a single terminal line that overwrites itself. A report updates the download
 * rate first, then redraws unless the last drawing is too recent, with the text put together by
 * progressLine. Finishing wipes the line, so what is printed next starts clean.
 */
#include "tools/runegate-sync/terminal_progress.h"

#include <algorithm>

namespace runegate::sync {

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t barWidth = 20;
constexpr const char* clearToEnd = "\x1b[K";

double fraction(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

std::string bar(double frac) {
    // Rounding down keeps the bar short of full until the end: 0.999 gives 19 of 20 marks and 99%.
    // frac must lie in 0 to 1, as fraction ensures, or the subtraction below could wrap.
    auto filled = static_cast<std::size_t>(frac * barWidth);
    return "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] " +
           std::to_string(static_cast<int>(frac * 100)) + "%";
}

// text cut after `columns` characters, counting a UTF-8 sequence as one.
std::string fitColumns(const std::string& text, std::size_t columns) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // With columns at 3, the first byte of the fourth character ends the text, so no UTF-8
        // sequence is split.
        if (startsCharacter && seen++ == columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

std::string progressLine(const Progress& p, std::size_t width, const std::string& speed) {
    std::string line = p.Status;
    if (p.AllTotal > 0) line += "  " + bar(fraction(p.AllDone, p.AllTotal));
    if (!speed.empty()) line += "  " + speed;
    if (!p.FileName.empty()) line += "  " + p.FileName;
    return fitColumns(line, width > 0 ? width - 1 : 0);
}

void TerminalProgress::report(const Progress& progress, Clock::time_point now) {
    if (progress.Downloading) {
        rate_.update(progress.Received, now);  // the bytes on the wire; the bar holds while a retry makes up
    } else {
        // Starting afresh outside downloads keeps an earlier download's bytes out of the next
        // one's speed.
        rate_ = TransferRate{};
    }
    if (lastDraw_ && now - *lastDraw_ < redrawInterval) return;
    lastDraw_ = now;
    const std::string speed = progress.Downloading ? speedAndTimeLeft(rate_, progress.AllTotal - progress.AllDone) : "";
    out_ << '\r' << progressLine(progress, width_, speed) << clearToEnd << std::flush;
}

void TerminalProgress::finish() {
    if (lastDraw_) out_ << '\r' << clearToEnd << std::flush;
}

}  // namespace runegate::sync
