/*
 * Turns the command line into an Options value or a one-line reason why it cannot be used.
 * parseOptions walks the arguments once: switches and folders are handled on the spot, while the
 * other options look up where their value belongs through valueSlot or numberSlot, or go to a
 * threshold parser. Rules that concern several arguments together, such as the number of folders,
 * are checked after the walk, since options and folders may come in any order.
 */
#include "tools/mkupdate/options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/mkupdate/bundles.h"

namespace runegate::mkupdate {

// A const pointer would be private to this source file; the extern declaration in the header makes
// it visible to others. The defaults and limits named in the text are copies of those in Options
// and the parsers here, so they have to be changed together.
const char* const usageText =
    "usage: mkupdate [options] <game folder> <update folder>\n"
    "\n"
    "Writes into the update folder: manifest.json, files/<path>.gz for every file under the\n"
    "game folder (the update folder itself is skipped when it lies inside), and, when asked,\n"
    "Runegate.exe and news.json. The gzip copy of every file of the threshold or more is a\n"
    "pack, one gzip member per chunk of the file, with an index per file version (packs/);\n"
    "the gzip copies of small files go once more into bundles of about 4 MiB (bundles/),\n"
    "which launchers fetch many files at a time from. Files already in the update folder\n"
    "are overwritten, never removed (but see --prune).\n"
    "\n"
    "options:\n"
    "  --launcher FILE      the launcher to offer; copied as Runegate.exe\n"
    "  --news FILE          the news document; copied as news.json\n"
    "  --server-name TEXT   settings: serverName\n"
    "  --website URL        settings: website\n"
    "  --register URL       settings: register\n"
    "  --news-url REF       settings: news (where the launcher finds the news document)\n"
    "  --login HOST:PORT    settings: login\n"
    "  --game HOST:PORT     settings: game\n"
    "  --exe REL            settings: exe (the game executable, relative to the game folder)\n"
    "  --mirror URL         another address that serves this update folder, tried when the\n"
    "                       launcher's own fails (files only, each checked by its hash);\n"
    "                       give it once per mirror, in the order to try them\n"
    "  --level N            gzip level, 0 to 9 (default 6)\n"
    "  --no-store           no packs and no bundles: every copy one gzip member, no packs/\n"
    "                       or bundles/, none announced\n"
    "  --store-threshold N  pack files of N bytes or more (default 1048576)\n"
    "  --bundle-threshold N put files smaller than N bytes in bundles (default 32768, at most\n"
    "                       1048576; 0: no bundles)\n"
    "  --prune              remove pack indexes and bundles that the new manifest does not\n"
    "                       reach, and the older chunk store (chunks/, indexes/)\n"
    "  --sign KEYFILE       also write manifest.json.signed (and news.json.signed), signed\n"
    "                       with the private key from \"mkupdate keygen\"\n"
    "  --valid-days N       how many days launchers accept the signed documents (default 28)\n"
    "  --channel NAME       what the signed manifest is for (1 to 64 of A-Z a-z 0-9 . _ -); launchers\n"
    "                       that took one channel refuse another. Default: the channel of the folder's\n"
    "                       signed manifest, else the update folder's name\n"
    "  --rotate-from OLDKEY also write key-rotation.signed: the old private key's statement that the\n"
    "                       folder is now signed with the --sign key, which launchers that trust\n"
    "                       the old key follow\n"
    "  --help               this text\n"
    "\n"
    "usage: mkupdate keygen <private key file>\n"
    "\n"
    "Writes a new private key (readable by you only) and prints the public key, the line\n"
    "for PublicKey= in Runegate.ini.\n";

namespace {

// Accepts a whole decimal number of 65536 or more, so "65535" is refused and "65536" passes.
std::expected<std::int64_t, std::string> parseThreshold(std::string_view text) {
    std::int64_t bytes = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    // from_chars stops at the first character that does not belong to the number, without calling
    // that an error. Comparing end with the end of the text is what refuses "70000x". A number too
    // large for 64 bits comes back as an error in ec.
    if (ec != std::errc() || end != text.data() + text.size() || bytes < 64 * 1024)
        return std::unexpected("--store-threshold wants a number of bytes, 65536 or more, not \"" + std::string(text) + "\"");
    return bytes;
}

// Unlike the store threshold this one may be 0, which turns bundles off, and it has an upper limit
// as well.
std::expected<std::int64_t, std::string> parseBundleThreshold(std::string_view text) {
    std::int64_t bytes = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc() || end != text.data() + text.size() || bytes < 0 || bytes > mostBundleThreshold)
        return std::unexpected("--bundle-threshold wants a number of bytes from 0 to " +
                               std::to_string(mostBundleThreshold) + ", not \"" + std::string(text) + "\"");
    return bytes;
}

// Both ends of the range are allowed: for --level, 0 and 9 pass, while 10, "-1" and "6k" are
// refused. The flag is passed in only to name the option in the message.
std::expected<int, std::string> parseNumber(std::string_view flag, std::string_view text, int low, int high) {
    int n = low - 1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
        return std::unexpected(std::string(flag) + " wants a number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return n;
}

// Where each option that takes a number stores it, and its range.
struct NumberSlot {
    // Points into the Options given to numberSlot, so it is good only as long as that object lives
    // and stays where it is.
    int* slot;
    int low, high;
};
std::optional<NumberSlot> numberSlot(Options& o, std::string_view flag) {
    if (flag == "--level") return NumberSlot{&o.level, 0, 9};
    if (flag == "--valid-days") return NumberSlot{&o.validDays, 1, 3650};
    return std::nullopt;
}

// Where each option that takes a value stores it.
std::string* valueSlot(Options& o, std::string_view flag) {
    // Storing through the pointer replaces the text, so an option given twice keeps its last
    // value. A flag that is not listed gives null, which the caller takes as a sign to look
    // elsewhere.
    if (flag == "--launcher") return &o.launcher;
    if (flag == "--news") return &o.news;
    if (flag == "--server-name") return &o.settings.ServerName;
    if (flag == "--website") return &o.settings.WebsiteURL;
    if (flag == "--register") return &o.settings.RegisterURL;
    if (flag == "--news-url") return &o.settings.NewsURL;
    if (flag == "--login") return &o.settings.LoginServer;
    if (flag == "--game") return &o.settings.GameServer;
    if (flag == "--exe") return &o.settings.GameExe;
    if (flag == "--sign") return &o.signingKey;
    if (flag == "--channel") return &o.channel;
    if (flag == "--rotate-from") return &o.rotateFrom;
    return nullptr;
}

}  // namespace

// Starts at 1 because argv[0] is the program's name. The first unusable argument ends the walk
// with its message.
std::expected<Options, std::string> parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            // Ends the walk at once, so help needs no folders and nothing after it is looked at.
            // The folder members are still empty here, and the caller must not build from this
            // result.
            return o;
        }
        if (arg == "--no-store") {
            o.store = false;
            continue;
        }
        if (arg == "--prune") {
            o.prune = true;
            continue;
        }
        // Option values never get here, because the branches below move i past them. A folder
        // whose name begins with a dash has to be written with a path before it, such as ./-old.
        if (!arg.starts_with("-")) {
            folders.emplace_back(arg);
            continue;
        }
        if (arg == "--mirror") {
            // As the last argument, --mirror gets an empty address, which the check below refuses
            // with the same message as a wrong one.
            std::string_view url = i + 1 < argc ? argv[++i] : "";
            if (!url.starts_with("http://") && !url.starts_with("https://"))
                return std::unexpected("--mirror wants an address starting http:// or https://, not \"" +
                                       std::string(url) + "\"");
            // Appended rather than replaced: the option may be repeated, and the order given is
            // the order kept.
            o.mirrors.emplace_back(url);
            continue;
        }
        std::string* slot = valueSlot(o, arg);
        auto number = numberSlot(o, arg);
        // An unknown option is refused before a value is looked for, so a mistyped last argument
        // is reported as unknown and not as wanting a value.
        if (!slot && !number && arg != "--store-threshold" && arg != "--bundle-threshold")
            return std::unexpected("unknown option " + std::string(arg));
        if (i + 1 >= argc) return std::unexpected(std::string(arg) + " wants a value");
        // The next argument is taken as the value whatever it looks like, even when it begins with
        // a dash.
        std::string_view value = argv[++i];
        if (slot) {
            *slot = value;
            continue;
        }
        if (arg == "--store-threshold") {
            auto threshold = parseThreshold(value);
            if (!threshold) return std::unexpected(threshold.error());
            o.storeThreshold = *threshold;
            continue;
        }
        if (arg == "--bundle-threshold") {
            auto threshold = parseBundleThreshold(value);
            if (!threshold) return std::unexpected(threshold.error());
            o.bundleThreshold = *threshold;
            continue;
        }
        // number is set here: the check above lets through only flags with a text slot, a number
        // slot or a threshold, and the text and threshold ones have already continued.
        auto n = parseNumber(arg, value, number->low, number->high);
        if (!n) return std::unexpected(n.error());
        *number->slot = *n;
    }
    // Checked only after the walk, as folders may stand before, between or after the options.
    if (folders.size() != 2) return std::unexpected("wants a game folder and an update folder");
    // The channel and the rotation statement exist only in signed documents, so asking for either
    // without a key is an error instead of being silently ignored.
    if (o.signingKey.empty() && (!o.channel.empty() || !o.rotateFrom.empty()))
        return std::unexpected("--channel and --rotate-from sign: they want --sign");
    // Position decides the roles: the first folder is read as the game, the second is the one
    // written to.
    o.gameFolder = folders[0];
    o.updateFolder = folders[1];
    return o;
}

}  // namespace runegate::mkupdate
