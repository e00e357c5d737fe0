#include "cmd/Runegate/app/next_update.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "core/platform/context.h"

namespace runegate {

namespace {

// The pre-download's own context: cancelled by the next run, which must not wait for it.
std::mutex contextMu;
std::optional<Context> running;

Context begin() {
    std::lock_guard lock(contextMu);
    if (running) running->cancel();
    running = Context::background().withCancel();
    return *running;
}

// force: the pre-download's last word, which no later report would bring to the screen.
void showDetail(std::string line, bool force = false) {
    postChange([line = std::move(line)](UiState& s) { s.statusDetail = line; }, force);
}

// Reports turned into a percentage on the line beneath the status, posted when it changes.
ProgressFn percentShown() {
    auto shown = std::make_shared<std::pair<std::mutex, int>>();
    shown->second = -1;
    return [shown](const Progress& p) {
        const int percent = p.Downloading ? static_cast<int>(frac(p.AllDone, p.AllTotal) * 100) : 0;
        std::lock_guard lock(shown->first);
        if (percent == shown->second) return;
        shown->second = percent;
        showDetail("Preparing the next update: " + std::to_string(percent) + " %");
    };
}

const std::string readyLine = "The next update is ready: it installs in moments once it is released.";

void logLine(const std::string& line) {
    if (launcher.log) launcher.log->write(line);
}

}  // namespace

void startNextUpdate(const Manifest& current) {
    if (current.Next.empty() || launcher.nextUpdateSpace <= 0 || !launcher.engine) return;
    // Made here, not on the task, so that a PLAY right after this ends it too.
    const Context ctx = begin();
    launcher.startTask([ctx, current] { prepareNextUpdate(ctx, current); });
}

void stopNextUpdate() {
    std::lock_guard lock(contextMu);
    if (running) running->cancel();
}

void prepareNextUpdate(const Context& ctx, const Manifest& current) {
    Engine& engine = *launcher.engine;
    showDetail("Preparing the next update: 0 %");
    auto next = engine.FetchNextManifest(ctx, current);
    PreDownloadResult result;
    if (next) result = engine.PreDownload(ctx, current, *next, launcher.nextUpdateSpace, percentShown());
    if (ctx.done()) return logLine("the next update's download ends for now; the next start goes on with it");
    const std::optional<Error> failed = next ? result.run.error : std::optional<Error>(next.error());
    if (failed) {
        showDetail("The next update could not be prepared (see Runegate.log): its release downloads it as usual.", true);
        return logLine("the next update was not prepared: " + failed->text());
    }
    if (result.leftOut > 0) {
        const std::string mb = std::to_string((result.leftOut + (1 << 20) - 1) >> 20);
        showDetail("The next update is partly ready: " + mb + " MB beyond NextUpdateSpace (Runegate.ini) come on its release.",
                   true);
        return logLine("the next update is prepared in Runegate.next but for " + mb + " MB beyond NextUpdateSpace");
    }
    showDetail(readyLine, true);
    logLine("the next update is prepared in Runegate.next");
}

}  // namespace runegate
