#pragma once
// The login and game server lights: probed at once and then 20 seconds after each cycle,
// for the life of the process.

namespace runegate {

// Probes both servers, one after the other, and posts the results to the window.
void statusCycle();

// Never returns; waits launcher.statusPause between cycles.
void statusLoop();

}  // namespace runegate
