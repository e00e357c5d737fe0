#include "cmd/Runegate/app/server_status.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/win32/tcp_probe.h"

namespace runegate {

void statusCycle() {
    std::string login, game;
    {
        std::lock_guard lock(uiState.mu);
        login = uiState.settings.LoginServer;
        game = uiState.settings.GameServer;
    }
    std::int64_t loginStatus = ping(login);
    std::int64_t gameStatus = ping(game);
    {
        std::lock_guard lock(uiState.mu);
        uiState.loginStatus = loginStatus;
        uiState.gameStatus = gameStatus;
    }
    refresh(true);
}

void statusLoop() {
    for (;;) {
        statusCycle();
        launcher.statusPause(std::chrono::seconds(20));
    }
}

}  // namespace runegate
