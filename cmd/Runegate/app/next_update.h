#pragma once
// The next version, fetched ahead of its release once a run has brought the game up to date:
// in the background while PLAY is usable, shown on the line beneath the status ("Preparing
// the next update: 45 %"), within NextUpdateSpace of Runegate.ini. It resumes at the next
// start; another run, or the launcher closing (PLAY), ends it for now.

#include "core/documents/manifest.h"
#include "core/platform/context.h"

namespace runegate {

// Starts the pre-download of the version that current names, when it names one and the
// player allows it (launcher.nextUpdateSpace > 0); a task of its own.
void startNextUpdate(const Manifest& current);

// Ends a pre-download in progress, if any, so that a run can start at once.
void stopNextUpdate();

// What a pre-download does, on the calling thread: the next manifest, then its files, until
// ctx is cancelled.
void prepareNextUpdate(const Context& ctx, const Manifest& current);

}  // namespace runegate
