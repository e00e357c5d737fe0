/*
 * Keeps what the launcher trusts as lines of text, one record a line, and turns them into a
 * TrustState and back. Reading goes from trustText, which fetches the bytes, through decodeTrust,
 * which picks a line decoder by the first line, to one decoder call per line; a single bad line
 * spoils the whole state. Writing goes through encodeTrust and replaces the full text, so a change
 * means reading, altering and writing everything, as keepSettings does. readKeptSettings stands
 * apart: it looks for one record and gets by without the other lines being valid.
 */
#include "core/signing/trust_file.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/signing/public_key.h"
#include "core/signing/trust_address.h"

namespace runegate {

namespace {

// Still read but no longer written: encodeTrust puts currentForm first, so a file of this form
// changes over at its next write.
constexpr std::string_view firstForm = "runegate-trust 1\n";
constexpr std::string_view currentForm = "runegate-trust 2\n";
// The kind of the serial line that keeps a retired key, followed by the key.
constexpr std::string_view retiredKind = "retired:";

// The settings by the names the manifest gives them.
constexpr std::pair<std::string_view, std::string Settings::*> settingNames[] = {
    {"serverName", &Settings::ServerName}, {"website", &Settings::WebsiteURL}, {"register", &Settings::RegisterURL},
    {"news", &Settings::NewsURL},          {"login", &Settings::LoginServer},  {"game", &Settings::GameServer},
    {"exe", &Settings::GameExe},
};

// The next word of line, up to a blank or the end; none when empty.
std::optional<std::string_view> word(std::string_view& line) {
    auto blank = line.find(' ');
    std::string_view w = line.substr(0, blank);
    // Two blanks in a row leave an empty word here, so words must be parted by exactly one.
    if (w.empty()) return std::nullopt;
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    return w;
}

std::optional<std::int64_t> number(std::optional<std::string_view> text) {
    std::int64_t value = 0;
    if (!text) return std::nullopt;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value <= 0) return std::nullopt;
    return value;
}

// Lower case only, as Sha256::hex writes it.
bool isDigest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string settingsJson(const Settings& s) {
    nlohmann::json object = nlohmann::json::object();
    for (auto [name, field] : settingNames) object[std::string(name)] = s.*field;
    // Compact and ASCII only, with line feeds and carriage returns escaped, so the object stays on
    // one line that decodeLine accepts. Bytes that aren't UTF-8 are replaced; the default handler
    // would throw.
    return object.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::optional<Settings> decodeSettings(std::string_view text) {
    // Without exceptions: text that doesn't parse gives a discarded value, which is no object.
    auto object = nlohmann::json::parse(text, nullptr, false);
    // The equal count, with each name found below, leaves no room for unknown names. Adding a
    // setting to the table therefore makes settings lines written before it undecodable, and
    // readTrust then refuses their file.
    if (!object.is_object() || object.size() != std::size(settingNames)) return std::nullopt;
    Settings s;
    for (auto [name, field] : settingNames) {
        auto value = object.find(std::string(name));
        if (value == object.end() || !value->is_string()) return std::nullopt;
        s.*field = value->get<std::string>();
    }
    return s;
}

// The address word of a current-form line: only in the form trustAddress gives.
std::optional<std::string> addressWord(std::string_view& line) {
    auto text = word(line);
    if (!text || trustAddress(*text) != *text) return std::nullopt;
    return std::string(*text);
}

// Takes one line without its line feed. Each record goes in by emplace, so a second one for the
// same place returns false and fails the file; neither of the two is preferred.
bool decodeLine(std::string_view line, TrustState& state) {
    if (line.find('\r') != std::string_view::npos) return false;
    auto kind = word(line);
    auto address = addressWord(line);
    if (!kind || !address) return false;
    if (kind == "settings") {
        // The rest of the line goes in whole, not word by word, because the JSON may hold blanks.
        auto settings = decodeSettings(line);
        return settings && state.settings.emplace(*address, *settings).second;
    }
    if (kind == "key") {
        auto key = parsePublicKey(line);
        return key && state.keys.emplace(*address, *key).second;
    }
    if (kind == "channel") return isChannelName(line) && state.channels.emplace(*address, std::string(line)).second;
    if (kind != "serial") return false;
    auto document = word(line);
    auto serial = number(word(line));
    auto digest = word(line);
    auto expires = number(word(line));
    if (!document || !serial || !digest || !(isDigest(*digest) || digest == "-") || !expires || !line.empty())
        return false;
    // "-" in the file is an empty digest in memory; serialLine turns it back.
    AcceptedSerial seen{*serial, digest == "-" ? "" : std::string(*digest), *expires};
    // A retired key shares the serial line's layout: its document word is "retired:" and the key's
    // text, and the numbers are those of the statement that retired it.
    if (document->starts_with(retiredKind)) {
        auto key = parsePublicKey(document->substr(retiredKind.size()));
        return key && state.retired.emplace(std::pair(*address, *key), seen).second;
    }
    return state.serials.emplace(std::pair(*address, std::string(*document)), seen).second;
}

// A line of the first form. Its digests were of the whole file, signature included, so they
// are kept as unknown; its addresses are taken in the current form, the highest serial
// winning where two spellings of one address meet.
bool decodeFirstFormLine(std::string_view line, TrustState& state) {
    if (line.find('\r') != std::string_view::npos) return false;
    auto kind = word(line);
    if (kind == "key") {
        auto key = word(line);
        // The address comes last in this form and is whatever remains of the line, so it may hold
        // blanks until trustAddress encodes them.
        if (!key || line.empty()) return false;
        auto parsed = parsePublicKey(*key);
        if (!parsed) return false;
        auto [kept, added] = state.keys.emplace(trustAddress(line), *parsed);
        // Two spellings of one address may meet here: the same key twice is fine, two different
        // keys fail the file.
        return added || kept->second == *parsed;
    }
    if (kind != "serial") return false;
    auto document = word(line);
    auto serial = number(word(line));
    auto digest = word(line);
    if (!document || !serial || !digest || !isDigest(*digest) || line.empty()) return false;
    auto& seen = state.serials[std::pair(trustAddress(line), std::string(*document))];
    // With serials 5 and 9 under two spellings, 9 is kept in whichever order they come.
    seen.serial = std::max(seen.serial, *serial);
    return true;
}

std::optional<TrustState> decodeLines(std::string_view text, bool (*decode)(std::string_view, TrustState&)) {
    TrustState state;
    while (!text.empty()) {
        auto end = text.find('\n');
        // The last line needs its line feed as well, so a file cut off inside a line is refused.
        // An empty line is refused by the decoder, which finds no word in it.
        if (end == std::string_view::npos || !decode(text.substr(0, end), state)) return std::nullopt;
        text.remove_prefix(end + 1);
    }
    return state;
}

Error damaged(const std::string& path) {
    auto name = path.substr(path.find_last_of("/\\") + 1);  // npos + 1 == 0
    return refusal(name + " is damaged");
}

// The order of words must match what decodeLine takes: address, kind, serial, digest, expiry.
std::string serialLine(const std::string& address, std::string_view kind, const AcceptedSerial& seen) {
    return "serial " + address + " " + std::string(kind) + " " + std::to_string(seen.serial) + " " +
           (seen.digest.empty() ? "-" : seen.digest) + " " + std::to_string(seen.expires) + "\n";
}

// The bytes of the trust file; none when nothing at all is at path. Only a regular file is
// read, as the open handle shows it (a FIFO is never waited on), and never through a link: a
// link that leads nowhere must not read as "nothing trusted yet".
Result<std::optional<std::string>> trustText(const std::string& path) {
    if (isLink(path)) return fail("a link");
    auto file = File::openRegular(path);
    // Only a failed open with nothing found at path counts as absent. A file that is there but
    // can't be opened is an error, as it may hold trusted keys.
    if (!file && !statPath(path)) return std::optional<std::string>();
    if (!file) return fail(file.error());
    auto text = readAll(*file, maxTrustFileBytes, Error("too large"));
    if (!text) return fail(text.error());
    return std::optional(std::move(*text));
}

}  // namespace

// Blanks and line feeds are outside this set, so a name can end a channel line without any
// escaping.
bool isChannelName(std::string_view name) {
    return !name.empty() && name.size() <= 64 &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
               std::string_view::npos;
}

std::string encodeTrust(const TrustState& state) {
    std::string out(currentForm);
    for (const auto& [address, key] : state.keys) out += "key " + address + " " + publicKeyText(key) + "\n";
    for (const auto& [address, channel] : state.channels) out += "channel " + address + " " + channel + "\n";
    for (const auto& [where, seen] : state.serials) out += serialLine(where.first, where.second, seen);
    for (const auto& [where, by] : state.retired)
        out += serialLine(where.first, std::string(retiredKind) + publicKeyText(where.second), by);
    for (const auto& [address, settings] : state.settings) out += "settings " + address + " " + settingsJson(settings) + "\n";
    return out;
}

std::optional<TrustState> decodeTrust(std::string_view text) {
    if (text.starts_with(currentForm)) return decodeLines(text.substr(currentForm.size()), decodeLine);
    if (text.starts_with(firstForm)) return decodeLines(text.substr(firstForm.size()), decodeFirstFormLine);
    return std::nullopt;
}

Result<TrustState> readTrust(const std::string& path) {
    auto text = trustText(path);
    // A read error is not taken for a missing file: an empty state here would make the launcher
    // forget its keys and retired keys.
    if (!text) return fail(damaged(path));
    if (!*text) return TrustState{};  // none yet
    auto state = decodeTrust(**text);
    if (!state) return fail(damaged(path));
    return *state;
}

// Finds the settings even when readTrust would refuse the file for another line. The address is
// compared as text, so it must be in the form trustAddress gives.
std::optional<Settings> readKeptSettings(const std::string& path, const std::string& address) {
    auto read = trustText(path);
    if (!read || !*read) return std::nullopt;
    std::string_view text = **read;
    std::string prefix = "settings " + address + " ";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        // The same text may occur inside another record's JSON; only a match at the start of a
        // line counts.
        if (at != 0 && text[at - 1] != '\n') continue;
        auto end = text.find('\n', at);
        if (end == std::string::npos) break;
        // A record that doesn't decode is passed over and the search goes on.
        if (auto s = decodeSettings(text.substr(at + prefix.size(), end - at - prefix.size()))) return s;
    }
    return std::nullopt;
}

Status writeTrust(const std::string& path, const TrustState& state) {
    return writeFileDurably(path, encodeTrust(state));
}

Status keepSettings(const std::string& path, const std::string& address, const Settings& settings) {
    auto state = readTrust(path);
    if (!state) return fail(state.error());
    // Settings are kept only beside a key for the address; without one this succeeds and writes
    // nothing.
    if (!state->keys.contains(address)) return {};
    auto [kept, added] = state->settings.try_emplace(address, settings);
    // Equal settings skip the write. A new entry goes on to be saved, and the assignment below
    // matters only for a changed one.
    if (!added && kept->second == settings) return {};
    kept->second = settings;
    return writeTrust(path, *state);
}

}  // namespace runegate
