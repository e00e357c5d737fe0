/*
 * Splits a time point into a calendar date and a time of day with chrono alone, so the system's
 * time zone plays no part.
 */
#include "core/platform/utc_time.h"

#include <cstdio>

namespace runegate {

std::string utcText(std::chrono::system_clock::time_point t, char sep) {
    using namespace std::chrono;
    // floor rounds towards the past, where a cast would round towards zero: half a second before
    // 1970 gives 23:59:59 on 31 December 1969, and secs - day is never negative.
    const auto secs = floor<seconds>(t);
    const auto day = floor<days>(secs);
    const year_month_day date{day};
    const hh_mm_ss time{secs - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), sep,
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace runegate
