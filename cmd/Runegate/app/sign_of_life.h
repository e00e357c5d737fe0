#pragma once
// How a launcher that replaced itself learns that the new one works: before starting it, the
// old one makes an event named after the launcher's file; the new one, started with
// "--updated", sets it once its window is shown and its message loop runs. Both find the
// name from what they share, the file's path, so the command line stays "--updated" alone;
// a launcher started by one that waits for nothing finds no event and sets nothing. A build
// from before this sign sets none: the waiting launcher takes its window instead
// (ChildProcess::waitFor).

#include <string>

namespace runegate {

// The event's name for the launcher at exePath: the same for every spelling of that path.
std::string signOfLifeName(const std::string& exePath);

// Sets the event that the launcher which started this one waits on (launcher.exePath's),
// when there is one.
void giveSignOfLife();

}  // namespace runegate
