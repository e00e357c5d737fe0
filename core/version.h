#pragma once
// The one version number of Runegate. The executable's version resource (runegate.rc), the
// User-Agent of every request and the window's label all read it here. Macros, because the
// resource compiler reads this file too.

#define RUNEGATE_VERSION_MAJOR 1
#define RUNEGATE_VERSION_MINOR 0

#define RUNEGATE_STRINGIFY_(x) #x
#define RUNEGATE_STRINGIFY(x) RUNEGATE_STRINGIFY_(x)

// "1.0"
#define RUNEGATE_VERSION_TEXT RUNEGATE_STRINGIFY(RUNEGATE_VERSION_MAJOR) "." RUNEGATE_STRINGIFY(RUNEGATE_VERSION_MINOR)

// "Runegate/1.0"
#define RUNEGATE_USER_AGENT "Runegate/" RUNEGATE_VERSION_TEXT
