#include "cmd/Runegate/app/server_status.h"

#include <thread>

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/win32/tcp_probe.h"

namespace runegate {

std::function<void(std::chrono::nanoseconds)> statusPause = [](std::chrono::nanoseconds pause) {
    std::this_thread::sleep_for(pause);
};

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
        statusPause(std::chrono::seconds(20));
    }
}

}  // namespace runegate
