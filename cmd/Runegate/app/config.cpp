#include "cmd/Runegate/app/config.h"

#include <charconv>
#include <span>

#include "core/engine/transport/address_list.h"
#include "core/engine/transport/rate_limiter.h"
#include "core/platform/fs.h"

namespace runegate {

const std::string_view defaultIniText =
    "[Runegate]\n"
    "; Address of the folder where you uploaded the output of Runeforge\n"
    "; (the folder that contains manifest.json). Example:\n"
    "; UpdateUrl=https://www.example.com/update/\n"
    "UpdateUrl=\n"
    "\n"
    "; Optional - normally these come from the server (builder.ini) automatically.\n"
    "Website=\n"
    "Register=\n"
    "LoginServer=\n"
    "GameServer=\n"
    "\n"
    "; Optional - the most that updates download per second, in KB/s (1 KB = 1024 bytes),\n"
    "; so that you can play or watch a stream meanwhile. Empty or 0: no limit. Example:\n"
    "; DownloadLimit=2048\n"
    "DownloadLimit=\n"
    "\n"
    "; Optional - further addresses that serve the same folder, tried in order when\n"
    "; UpdateUrl fails; separated by spaces or commas. Example:\n"
    "; MirrorUrls=https://mirror.example.org/update/ https://cdn.example.net/update/\n"
    "\n"
    "; Optional - the most disk space, in MB, that the next update may take when the server\n"
    "; offers it ahead of its release: it downloads while you play, and installs in moments\n"
    "; on the day. Empty: 4096. 0: don't download it ahead. Example:\n"
    "; NextUpdateSpace=4096\n"
    "NextUpdateSpace=\n";

namespace {

// Only where no file of that name exists (createNew decides that in one step, and opens no
// link or folder in its place): a file that is there but can't be read now (held open by
// another program, no permission) holds what the user wrote. Nothing can be done about a
// folder that can't be written; the keys then read as empty.
void writeDefaultIni(const std::string& path) {
    auto file = File::createNew(path, 0644);
    if (!file) return;
    (void)file->write(std::span(defaultIniText.data(), defaultIniText.size()));
    (void)file->close();
}

std::string value(const IniMap& ini, const std::string& key) {
    auto it = ini.find(key);
    return it == ini.end() ? std::string() : it->second;
}

}  // namespace

IniMap readConfig(const std::string& path) {
    // A file that opens but can't be read through keeps the keys read before the fault:
    // replacing it would throw away what the user wrote.
    if (auto ini = ReadIni(path)) return std::move(ini->values);
    writeDefaultIni(path);
    if (auto ini = ReadIni(path)) return std::move(ini->values);
    return {};
}

Settings startupSettings(const IniMap& ini) {
    Settings s;
    s.ServerName = "Kestrana";
    s.WebsiteURL = value(ini, "website");
    s.RegisterURL = value(ini, "register");
    s.LoginServer = value(ini, "loginserver");
    s.GameServer = value(ini, "gameserver");
    s.GameExe = "system/l2.exe";
    return s;
}

std::string configuredUpdateURL(const IniMap& ini) {
    std::string url = value(ini, "updateurl");
    const char* blanks = " \t\r\n\v\f";
    auto first = url.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return url.substr(first, url.find_last_not_of(blanks) - first + 1);
}

std::string configuredPublicKeys(const IniMap& ini) { return value(ini, "publickey"); }

std::vector<std::string> configuredMirrors(const IniMap& ini) { return parseAddresses(value(ini, "mirrorurls")); }
std::int64_t configuredDownloadLimit(const IniMap& ini) { return rateFromKB(value(ini, "downloadlimit")).value_or(0); }

std::optional<std::int64_t> nextUpdateSpaceFrom(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return defaultNextUpdateSpaceMB << 20;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::int64_t mb = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
    if (ec != std::errc() || end != text.data() + text.size() || mb < 0 || mb > (std::int64_t{1} << 40)) return std::nullopt;
    return mb << 20;
}

std::int64_t configuredNextUpdateSpace(const IniMap& ini) {
    return nextUpdateSpaceFrom(value(ini, "nextupdatespace")).value_or(defaultNextUpdateSpaceMB << 20);
}

// The values are quoted short, so that one setting's line fits beneath the status line.
std::vector<SkippedSetting> skippedSettings(const IniMap& ini) {
    std::vector<SkippedSetting> skipped;
    if (const std::string limit = value(ini, "downloadlimit"); !rateFromKB(limit))
        skipped.push_back({"DownloadLimit", "DownloadLimit=" + clipped(limit, 24) +
                                                " in Runegate.ini: no limit until it is in KB/s (2048 for 2 MB/s)."});
    if (const std::string space = value(ini, "nextupdatespace"); !nextUpdateSpaceFrom(space))
        skipped.push_back({"NextUpdateSpace", "NextUpdateSpace=" + clipped(space, 24) + " in Runegate.ini: " +
                                                  std::to_string(defaultNextUpdateSpaceMB) +
                                                  " MB until it is a whole number of MB (0: none)."});
    for (const std::string& word : unusableAddresses(value(ini, "mirrorurls")))
        skipped.push_back(
            {"MirrorUrls", "Mirror " + clipped(word, 32) + " in Runegate.ini skipped: it needs http:// or https://."});
    return skipped;
}

std::string skippedSettingsNote(const std::vector<SkippedSetting>& skipped) {
    if (skipped.size() <= 1) return skipped.empty() ? std::string() : skipped.front().line;
    std::string keys;
    for (const SkippedSetting& s : skipped)
        if (keys.find(s.key) == std::string::npos) keys += (keys.empty() ? "" : ", ") + s.key;
    return std::to_string(skipped.size()) + " settings in Runegate.ini skipped (" + keys + ") - Runegate.log says why.";
}

}  // namespace runegate
