#pragma once
// The login and game server lights: probed at once and then 20 seconds after each cycle,
// for the life of the process.

#include <chrono>
#include <functional>

namespace runegate {

// Probes both servers, one after the other, and stores the results in uiState.
void statusCycle();

// Never returns.
void statusLoop();

// The pause between cycles; replaceable so that tests need not sleep.
extern std::function<void(std::chrono::nanoseconds)> statusPause;

}  // namespace runegate
