/*
 * Writes a manifest as JSON text by appending to one string, with no JSON tree in between. The
 * helpers each add one value or member and leave the separating commas to their caller, except
 * appendRemoved, which brings its own. Member order is fixed by the code, so equal manifests give
 * equal text. Optional parts are left out when empty, not written as empty values.
 */
#include "tools/mkupdate/manifest_json.h"

#include "core/json/json_escape.h"
#include "core/store/store_description.h"

namespace runegate::mkupdate {

namespace {

// Key and value are both escaped, so quotes or backslashes in a path or name can't break the JSON.
void appendMember(std::string& out, std::string_view key, std::string_view value) {
    json::appendJsonString(out, key);
    out += ':';
    json::appendJsonString(out, value);
}

// The number is written without quotes: "s" and 120 give "s":120.
void appendMember(std::string& out, std::string_view key, std::int64_t value) {
    json::appendJsonString(out, key);
    out += ':';
    out += std::to_string(value);
}

// An empty list gives [], and two texts give ["a","b"].
void appendTexts(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        json::appendJsonString(out, texts[i]);
    }
    out += ']';
}

void appendSettings(std::string& out, const Settings& s) {
    const std::pair<const char*, const std::string*> members[] = {
        {"serverName", &s.ServerName}, {"website", &s.WebsiteURL}, {"register", &s.RegisterURL},
        {"news", &s.NewsURL},          {"login", &s.LoginServer},  {"game", &s.GameServer},
        {"exe", &s.GameExe},
    };
    out += '{';
    // A flag and not an index decides the comma, since skipped members would make the index wrong:
    // with only "exe" set, the result is {"exe":"..."} without a leading comma.
    bool first = true;
    for (const auto& [key, value] : members) {
        if (value->empty()) continue;
        if (!first) out += ',';
        first = false;
        appendMember(out, key, *value);
    }
    out += '}';
}

void appendFile(std::string& out, const FileEntry& f) {
    out += '{';
    appendMember(out, "p", f.Path);
    out += ',';
    appendMember(out, "s", f.Size);
    out += ',';
    appendMember(out, "h", f.Hash);
    out += ',';
    appendMember(out, "z", f.GzSize);
    // Bundle 0 is a valid number, so only a negative one means no bundle. The offset is written
    // just with it, as it says nothing alone.
    if (f.Bundle >= 0) {
        out += ',';
        appendMember(out, "b", f.Bundle);
        out += ',';
        appendMember(out, "bo", f.BundleOffset);
    }
    if (!f.Copy.empty()) {
        out += ',';
        appendMember(out, "c", f.Copy);
    }
    out += '}';
}

// Starts with a comma, so it may only follow another member. The caller skips it for an empty
// list.
void appendRemoved(std::string& out, const std::vector<RemovedFile>& removed) {
    out += ",\n\"removed\":[";
    for (std::size_t i = 0; i < removed.size(); ++i) {
        out += i == 0 ? "\n{" : ",\n{";
        appendMember(out, "p", removed[i].Path);
        out += ",\"h\":";
        appendTexts(out, removed[i].Hashes);
        out += ',';
        appendMember(out, "n", removed[i].Builds);
        out += '}';
    }
    out += "\n]";
}

}  // namespace

std::string encodeManifest(const Manifest& manifest) {
    std::string out = "{";
    // This member is written unconditionally and first, so every later one can start with a comma
    // without checking what came before.
    appendMember(out, "generated", manifest.Generated);
    if (manifest.Updater) {
        out += ",\n\"updater\":{";
        appendMember(out, "s", manifest.Updater->Size);
        out += ',';
        appendMember(out, "h", manifest.Updater->Hash);
        if (!manifest.Updater->Copy.empty()) {
            out += ',';
            appendMember(out, "c", manifest.Updater->Copy);
        }
        out += '}';
    }
    out += ",\n\"settings\":";
    appendSettings(out, manifest.Settings);
    if (!manifest.Store.empty()) {
        out += ",\n";
        appendMember(out, storeMemberName, manifest.Store);
    }
    if (!manifest.Mirrors.empty()) {
        out += ",\n\"mirrors\":";
        appendTexts(out, manifest.Mirrors);
    }
    if (!manifest.Bundles.empty()) {
        out += ",\n\"bundles\":";
        appendTexts(out, manifest.Bundles);
    }
    // "files" is written even when there are none, as an empty array. Each entry gets a line of
    // its own, so a text comparison of two manifests shows single files.
    out += ",\n\"files\":[";
    for (std::size_t i = 0; i < manifest.Files.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        appendFile(out, manifest.Files[i]);
    }
    out += "\n]";
    if (!manifest.Signed.empty()) {
        out += ",\n";
        appendMember(out, "signed", manifest.Signed);
    }
    if (!manifest.Channel.empty()) {
        out += ",\n";
        appendMember(out, "channel", manifest.Channel);
    }
    if (!manifest.Removed.empty()) appendRemoved(out, manifest.Removed);
    if (!manifest.Next.empty()) {
        out += ",\n";
        appendMember(out, "next", manifest.Next);
    }
    if (!manifest.Layout.empty()) {
        out += ",\n";
        appendMember(out, "layout", manifest.Layout);
    }
    out += "}\n";
    return out;
}

}  // namespace runegate::mkupdate
