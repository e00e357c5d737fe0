#pragma once
// Runegate.ini: reading it, writing the commented default when there is none, and the
// settings the launcher starts with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini/ini.h"
#include "core/documents/manifest.h"

namespace runegate {

extern const std::string_view defaultIniText;

// The keys of the INI file at path. When there is no file of that name the default text is
// written there and read back; when it can't be read or written, no key is set.
IniMap readConfig(const std::string& path);

// The settings the window shows before a manifest supplies any: fixed name and game
// executable, the button targets and server addresses from the INI file.
Settings startupSettings(const IniMap& ini);

// The INI value of updateurl without white space at either end.
std::string configuredUpdateURL(const IniMap& ini);

// The INI value of publickey: the keys the update folder must be signed with.
std::string configuredPublicKeys(const IniMap& ini);

// The addresses in the INI value of mirrorurls: further addresses of the update folder.
std::vector<std::string> configuredMirrors(const IniMap& ini);
// The INI value of downloadlimit (KB/s) in bytes per second; 0, no cap, when it is empty, 0 or
// not a whole number: a mistyped value must not keep the game from updating.
std::int64_t configuredDownloadLimit(const IniMap& ini);

// The INI value of nextupdatespace (MB) in bytes: the most room the next version's files may
// take in Runegate.next before its release. Empty, or not a whole number: the default; 0: the
// next version is not fetched ahead.
inline constexpr std::int64_t defaultNextUpdateSpaceMB = 4096;
std::int64_t configuredNextUpdateSpace(const IniMap& ini);
// The same for one value; none when it is not a whole number of MB.
std::optional<std::int64_t> nextUpdateSpaceFrom(std::string_view text);

// A setting of the INI file that the functions above skip: a DownloadLimit that is not a
// whole number, a MirrorUrls word that is no http(s) address.
struct SkippedSetting {
    std::string key;   // as the default INI file spells it: "DownloadLimit", "MirrorUrls"
    std::string line;  // what was skipped, what happens instead and what to write (the log's)
};
std::vector<SkippedSetting> skippedSettings(const IniMap& ini);

// The line beneath the status line for them: one's own line, or for several their keys and
// where the rest is said; empty for none.
std::string skippedSettingsNote(const std::vector<SkippedSetting>& skipped);

}  // namespace runegate
