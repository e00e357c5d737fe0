/*
 * Probes the two servers in turn, posts both results as one change, then pauses and starts again.
 */
#include "cmd/Runegate/app/server_status.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/win32/tcp_probe.h"

namespace runegate {

void statusCycle() {
    // Read anew each cycle, so addresses from a manifest fetched meanwhile count from the next
    // cycle.
    const Settings settings = launcher.settings.get();
    std::int64_t loginStatus = ping(settings.LoginServer);
    std::int64_t gameStatus = ping(settings.GameServer);
    postChange(
        [loginStatus, gameStatus](UiState& s) {
            s.loginStatus = loginStatus;
            s.gameStatus = gameStatus;
        },
        true);
}

void statusLoop() {
    for (;;) {
        statusCycle();
        launcher.statusPause(std::chrono::seconds(20));
    }
}

}  // namespace runegate
