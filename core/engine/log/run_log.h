#pragma once
// Runegate.log: what each run did, for whoever helps a player. Several threads write at once;
// every line goes to the file whole, with the time, after scrubSecrets. The file stays small:
// once a line would take it past the bound it is renamed to <path>.1 (replacing the older
// copy) and begun anew, so at most two are kept. Writing never fails a run: a log that can't
// be written (missing its folder, or not a regular file: a FIFO is never waited on) loses the
// line, and the first such failure is handed to whoever made the log.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/platform/error.h"

namespace runegate {

class RunLog {
public:
    static constexpr std::int64_t defaultBound = 1 << 20;
    // Hears the first line that couldn't be written, with the reason; called once, under the
    // log's lock, so it must not write to the log.
    using TroubleFn = std::function<void(const Error&)>;

    explicit RunLog(std::string path, std::int64_t bound = defaultBound, TroubleFn onTrouble = {});

    void write(std::string_view line);

    const std::string& path() const { return path_; }

private:
    std::mutex mu_;  // one line and rotation at a time within the process
    const std::string path_;
    const std::int64_t bound_;
    TroubleFn onTrouble_;  // emptied once called
};

// The copy a rotation keeps: path + ".1".
std::string rotatedLogPath(const std::string& path);

}  // namespace runegate
