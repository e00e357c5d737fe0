/*
 * Turns the command line into an Options, or into one line of text that says what is wrong.
 * parseOptions walks the arguments once: those without a leading dash are folders, switches go to
 * takeSwitch, and options with a value go to takeValue, which checks the value before it stores
 * it. numberSlot and valueSlot map a flag to its field, and takesValue asks them too, so a flag
 * with a slot is a known one. Rules that span several arguments wait for checkWhole, which runs
 * last because folders and options may come in any order.
 */
#include "tools/mkupdate/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "core/paths/paths.h"
#include "core/signing/trust_file.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/value_checks.h"

namespace runegate::mkupdate {

// The ranges and defaults told here are typed by hand and have to change together with the code:
// the 0 to 9 of --level also stands in numberSlot and its default 6 in Options, the 65536 of
// --store-threshold in parseThreshold. The extern declaration in options.h gives this pointer
// external linkage; a const at namespace scope would otherwise be local to this file.
const char* const usageText =
    "usage: mkupdate [--launcher FILE] [--news FILE] [--server-name TEXT] [--website URL]\n"
    "                [--register URL] [--news-url REF] [--login HOST:PORT] [--game HOST:PORT]\n"
    "                [--exe REL] [--mirror URL]... [--level N] [--no-store] [--store-threshold N]\n"
    "                [--bundle-threshold N] [--prune] [--sign KEYFILE] [--valid-days N]\n"
    "                [--channel NAME | --change-channel NAME] [--rotate-from OLDKEY]\n"
    "                [--removed-builds N] [--never-remove REL]...\n"
    "                [--next URL]\n"
    "                [--drop-old-layout]\n"
    "                <game folder> <update folder>\n"
    "       mkupdate keygen <private key file>\n"
    "       mkupdate --help\n"
    "\n"
    "Writes into the update folder: manifest.json, files/<path>.gz for every file under the\n"
    "game folder (the update folder itself is skipped when it lies inside), and, when asked,\n"
    "Runegate.exe and news.json. The gzip copy of every file of the threshold or more is a\n"
    "pack, one gzip member per chunk of the file, with an index per file version (packs/);\n"
    "the gzip copies of small files go once more into bundles of about 4 MiB (bundles/),\n"
    "which launchers fetch many files at a time from. Files already in the update folder\n"
    "are replaced, each in one step, never removed (but see --prune).\n"
    "Every copy is also named by its own SHA-256 in copies/ (a hard link of files/<path>.gz or\n"
    "Runegate.exe where the file system allows: one file, uploaded once by tools that keep\n"
    "links, such as rsync -H): launchers of this version read only those, so that a cache in\n"
    "front serves them right whatever its key; launchers that predate them read files/.\n"
    "\n"
    "options:\n"
    "  --launcher FILE      the launcher to offer (Runegate.exe of the Windows build); copied as\n"
    "                       Runegate.exe, and launchers of another build replace themselves\n"
    "  --news FILE          the news document, copied as news.json: a JSON list such as\n"
    "                       [{\"date\":\"12 Dec\",\"title\":\"Winter event\",\"text\":\"...\"}]\n"
    "  --server-name TEXT   settings: serverName, the name the launcher shows\n"
    "  --website URL        settings: website, an http:// or https:// address\n"
    "  --register URL       settings: register, an http:// or https:// address\n"
    "  --news-url REF       settings: news, where launchers fetch the news document: a path in the\n"
    "                       update folder or an http:// or https:// address (default news.json,\n"
    "                       where --news puts it)\n"
    "  --login HOST:PORT    settings: login, the login server whose light the launcher shows\n"
    "                       (port 1 to 65535)\n"
    "  --game HOST:PORT     settings: game, the game server, likewise\n"
    "  --exe REL            settings: exe, the game executable that PLAY starts: a file of the game\n"
    "                       folder, \"/\" between folders (such as system/l2.exe)\n"
    "  --mirror URL         another address that serves this update folder, tried when the\n"
    "                       launcher's own fails (files only, each checked by its hash);\n"
    "                       give it once per mirror, in the order to try them\n"
    "  --next URL           the update folder of the next version (an http:// or https:// address,\n"
    "                       built by mkupdate like this one, signed with the same key and channel\n"
    "                       when this one is signed): launchers that are up to date fetch what\n"
    "                       it adds ahead of its release, while their players play\n"
    "  --level N            gzip level of the copies, 0 (no compression, fastest) to 9 (smallest,\n"
    "                       slowest); default 6\n"
    "  --no-store           no packs and no bundles: every copy one gzip member, no packs/\n"
    "                       or bundles/, none announced\n"
    "  --store-threshold N  files of N bytes or more (65536 at least; default 1048576) become\n"
    "                       packs: launchers that hold an older version fetch only what changed\n"
    "  --bundle-threshold N put files smaller than N bytes in bundles (default 32768, at most\n"
    "                       1048576; 0: no bundles)\n"
    "  --prune              remove pack indexes, bundles and copies that the new manifest does not\n"
    "                       reach, and the older chunk store (chunks/, indexes/)\n"
    "  --sign KEYFILE       also write manifest.json.signed (and news.json.signed), signed\n"
    "                       with the private key from \"mkupdate keygen\"\n"
    "  --valid-days N       how many days launchers accept the signed documents (default 28)\n"
    "  --channel NAME       what the folder is for (1 to 64 of A-Z a-z 0-9 . _ -, such as live or\n"
    "                       test); launchers that took one channel refuse another. Once named it\n"
    "                       is kept from the folder's manifest.json by every later build; a\n"
    "                       folder never given one has none\n"
    "  --change-channel NAME\n"
    "                       move the folder to another channel: launchers that took the old one\n"
    "                       refuse the folder from then on, until their player deletes\n"
    "                       Runegate.trust (the launcher then trusts the folder anew)\n"
    "  --rotate-from OLDKEY also write key-rotation.signed: the old private key's statement that the\n"
    "                       folder is now signed with the --sign key, which launchers that trust\n"
    "                       the old key follow\n"
    "  --removed-builds N   how many builds list a file that left the game, so that launchers\n"
    "                       remove it where they put it (default 20; 0: list none); what\n"
    "                       left before is read from the update folder's manifest.json, so\n"
    "                       build into the same folder every time\n"
    "  --never-remove REL   never list this path (or what is under this folder) as removed,\n"
    "                       for a file players may edit and keep; give it once per path\n"
    "  --drop-old-layout    no files/: every copy only in copies/, and every file below the store's\n"
    "                       threshold (or --bundle-threshold) only in a bundle of about 8 MiB, so that\n"
    "                       a folder of many mid-sized files comes in few requests. Launchers that\n"
    "                       predate copies/ (and runegate-sync of that age) fail to find the game's\n"
    "                       files, unless the folder offers --launcher: they replace themselves\n"
    "                       from Runegate.exe first, which stays, and the new launcher reads copies/.\n"
    "                       Drop the old layout once every player's launcher has moved on\n"
    "  --help               this text\n"
    "\n"
    "mkupdate keygen writes a new private key (readable by you only) and prints the public key,\n"
    "the line for PublicKey= in Runegate.ini.\n";

namespace {

using Taken = std::expected<void, std::string>;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// from_chars stops at the first character that is no digit, so the comparison of end with the end
// of the text is what refuses "65536k". An empty text, a leading space or plus sign, or a number
// beyond 64 bits sets ec. 65535 is refused and 65536 passes.
std::expected<std::int64_t, std::string> parseThreshold(std::string_view text) {
    std::int64_t bytes = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc() || end != text.data() + text.size() || bytes < 64 * 1024)
        return std::unexpected("--store-threshold wants a number of bytes, 65536 or more, not " + quoted(text));
    return bytes;
}

// Zero is valid here, unlike in parseThreshold, since it turns bundles off. "-1" parses as a
// number and fails only on the lower bound.
std::expected<std::int64_t, std::string> parseBundleThreshold(std::string_view text) {
    std::int64_t bytes = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc() || end != text.data() + text.size() || bytes < 0 || bytes > mostBundleThreshold)
        return std::unexpected("--bundle-threshold wants a number of bytes from 0 to " +
                               std::to_string(mostBundleThreshold) + ", not " + quoted(text));
    return bytes;
}

// Both ends of the range are allowed: with low 1 and high 3650, "1" and "3650" pass while "0" and
// "3651" fail. n starts one below the range, so low must be above the smallest int. flag serves
// only the message.
std::expected<int, std::string> parseNumber(std::string_view flag, std::string_view text, int low, int high) {
    int n = low - 1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
        return std::unexpected(std::string(flag) + " wants a number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not " + quoted(text));
    return n;
}

// Where each option that takes a number stores it, and its range.
struct NumberSlot {
    // Points into the Options given to numberSlot, so it is valid only while that object stays
    // where it is.
    int* slot;
    int low, high;
};
// The two thresholds aren't here: these slots hold an int, while the thresholds are 64-bit and
// have parsers of their own.
std::optional<NumberSlot> numberSlot(Options& o, std::string_view flag) {
    if (flag == "--level") return NumberSlot{&o.level, 0, 9};
    if (flag == "--valid-days") return NumberSlot{&o.validDays, 1, 3650};
    if (flag == "--removed-builds") return NumberSlot{&o.removedBuilds, 0, 1000};
    return std::nullopt;
}

// Where each option that takes a value stores it.
std::string* valueSlot(Options& o, std::string_view flag) {
    if (flag == "--launcher") return &o.launcher;
    if (flag == "--news") return &o.news;
    if (flag == "--server-name") return &o.settings.ServerName;
    if (flag == "--website") return &o.settings.WebsiteURL;
    if (flag == "--register") return &o.settings.RegisterURL;
    if (flag == "--news-url") return &o.settings.NewsURL;
    if (flag == "--login") return &o.settings.LoginServer;
    if (flag == "--game") return &o.settings.GameServer;
    // takeValue stores --exe itself, in its cleaned form, before it would come to this slot. The
    // entry still matters, as takesValue finds --exe through it.
    if (flag == "--exe") return &o.settings.GameExe;
    if (flag == "--sign") return &o.signingKey;
    // Both flags share one field, so that takeValue can compare a second name with the first;
    // changeChannel keeps whether the second flag was used.
    if (flag == "--channel" || flag == "--change-channel") return &o.channel;
    if (flag == "--rotate-from") return &o.rotateFrom;
    if (flag == "--next") return &o.next;
    return nullptr;
}

// Only asks whether a slot exists and writes nothing; o isn't const because the slot functions
// hand out pointers for writing. The flags listed by name have no slot, as takeValue parses them
// or appends them to a list in branches of their own. A new flag of that kind must be added here
// as well, or parseOptions calls it unknown.
bool takesValue(Options& o, std::string_view flag) {
    return valueSlot(o, flag) || numberSlot(o, flag) || flag == "--mirror" || flag == "--store-threshold" ||
           flag == "--bundle-threshold" || flag == "--never-remove";
}

// Why launchers could not use value as what flag names in the manifest, or nothing.
std::optional<std::string> manifestValueProblem(std::string_view flag, std::string_view value) {
    if ((flag == "--login" || flag == "--game") && !isHostPort(value))
        return std::string(flag) + " wants HOST:PORT with a port from 1 to 65535 (such as login.example.com:2106), not " +
               quoted(value);
    if ((flag == "--website" || flag == "--register" || flag == "--mirror" || flag == "--next") && !isWebAddress(value))
        return std::string(flag) + " wants an address starting http:// or https://, not " + quoted(value);
    // The address check above has passed by now, so this looks only for what would spoil a good
    // address: after one that ends in "/game?k=1", an added file name would land in the query
    // instead of the path.
    if (flag == "--mirror" && value.find_first_of("?#") != std::string_view::npos)
        return "--mirror has a query or a fragment (a \"?\" or \"#\" and what follows): launchers add file names "
               "after the address's path, so give the mirror's folder without one";
    // Only tests the path. takeValue calls CleanRel again to store the cleaned form, and
    // dereferences the result without a test because a path that has none was refused here. The
    // same holds for --exe.
    if (flag == "--never-remove" && !CleanRel(value))
        return "--never-remove wants a path in the game folder, \"/\" between folders (such as system/user.ini), "
               "not " + quoted(value);
    if (flag == "--next" && value.find_first_of("?#") != std::string_view::npos)
        return "--next has a query or a fragment (a \"?\" or \"#\" and what follows): launchers add file names "
               "after the address's path, so give the next version's folder without one";
    if (flag == "--exe" && !CleanRel(value))
        return "--exe wants the game executable's path in the game folder, \"/\" between folders (such as "
               "system/l2.exe), not " + quoted(value);
    if ((flag == "--channel" || flag == "--change-channel") && !isChannelName(value))
        return std::string(flag) + " wants 1 to 64 of A-Z a-z 0-9 . _ -, not " + quoted(value);
    // Flags with no check above, such as --server-name or --news-url, end up here whatever their
    // value.
    return std::nullopt;
}

// A refused value leaves o as it was, since each branch checks before it stores. The last branch
// writes through valueSlot without a null test; that holds because parseOptions asks takesValue
// first, and the flags without such a slot are caught by the branches before it. Where a field
// holds one plain value the last one given wins: --level 3 --level 9 leaves 9.
Taken takeValue(Options& o, std::string_view flag, std::string_view value) {
    if (auto problem = manifestValueProblem(flag, value)) return std::unexpected(*problem);
    if (flag == "--mirror") {
        o.mirrors.emplace_back(value);
    } else if (flag == "--never-remove") {
        o.neverRemove.push_back(*CleanRel(value));
    } else if (flag == "--exe") {
        o.settings.GameExe = *CleanRel(value);
    } else if (flag == "--store-threshold") {
        auto threshold = parseThreshold(value);
        if (!threshold) return std::unexpected(threshold.error());
        o.storeThreshold = *threshold;
    } else if (flag == "--bundle-threshold") {
        auto threshold = parseBundleThreshold(value);
        if (!threshold) return std::unexpected(threshold.error());
        o.bundleThreshold = *threshold;
        // Kept apart from the number because --bundle-threshold 32768 equals the default: by the
        // number alone checkWhole couldn't tell that it was asked for, and would replace it under
        // --drop-old-layout.
        o.bundleThresholdGiven = true;
    } else if (auto number = numberSlot(o, flag)) {
        auto n = parseNumber(flag, value, number->low, number->high);
        if (!n) return std::unexpected(n.error());
        *number->slot = *n;
    } else {
        if (flag == "--channel" || flag == "--change-channel") {
            // The same name twice passes, even across the two flags: --channel live
            // --change-channel live is accepted, --channel live --change-channel test is not.
            if (!o.channel.empty() && o.channel != value)
                return std::unexpected(std::string(flag) + " " + std::string(value) + ": the channel was named " +
                                       quoted(o.channel) + " already; name one");
            // Once set it stays set, so a --channel that follows --change-channel doesn't cancel
            // it.
            o.changeChannel = o.changeChannel || flag == "--change-channel";
        }
        *valueSlot(o, flag) = value;
    }
    return {};
}

// False means that arg is no switch and o is unchanged, so parseOptions goes on to try it as an
// option with a value.
bool takeSwitch(Options& o, std::string_view arg) {
    if (arg == "--help" || arg == "-h")
        o.help = true;
    else if (arg == "--no-store")
        o.store = false;
    else if (arg == "--prune")
        o.prune = true;
    else if (arg == "--drop-old-layout")
        o.dropOldLayout = true;
    else
        return false;
    return true;
}

// What is wanted of the arguments as a whole, once each has been read.
Taken checkWhole(Options& o, const std::vector<std::string>& folders) {
    if (folders.empty()) return std::unexpected("wants a game folder and an update folder");
    if (folders.size() == 1) return std::unexpected("wants an update folder after the game folder " + quoted(folders[0]));
    if (folders.size() > 2)
        return std::unexpected("wants a game folder and an update folder, and " + quoted(folders[2]) + " is a third");
    // --channel is tested only when --change-channel wasn't given, as both fill o.channel; the
    // message so names a flag that was really typed. With several flags lacking a key, the first
    // in this list is reported.
    for (const auto& [given, flag] : {std::pair{!o.channel.empty() && !o.changeChannel, "--channel"},
                                      std::pair{o.changeChannel, "--change-channel"},
                                      std::pair{!o.rotateFrom.empty(), "--rotate-from"}}) {
        if (given && o.signingKey.empty()) return std::unexpected(std::string(flag) + " signs: it wants --sign KEYFILE");
    }
    // Without files/, bundles are the only copies of every file that is no pack.
    if (o.dropOldLayout && !o.bundleThresholdGiven) o.bundleThreshold = std::min(o.storeThreshold, mostBundleThreshold);
    // The tests at the top leave exactly two folders here, game first, wherever options stood
    // between them. By now the bundle threshold may have changed: --drop-old-layout with
    // --store-threshold 65536 and no --bundle-threshold bundles files below 65536 bytes instead of
    // 32768.
    o.gameFolder = folders[0];
    o.updateFolder = folders[1];
    return {};
}

}  // namespace

std::expected<Options, std::string> parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A folder whose name begins with a dash is taken for an option; written as ./-name it is
        // read as a folder.
        if (!arg.starts_with("-")) {
            folders.emplace_back(arg);
        } else if (takeSwitch(o, arg)) {
            // Returns before checkWhole, so --help needs no folders. Arguments after it aren't
            // read, but a bad one before it still ends in an error.
            if (o.help) return o;
        } else if (!takesValue(o, arg)) {
            return std::unexpected("unknown option " + std::string(arg));
        } else if (i + 1 >= argc) {
            // Without this test the ++i of the next branch would step to the end of argv, where
            // there is no text. A value is taken as it stands, dash or not: in --news --prune, the
            // second word becomes the news file's name.
            return std::unexpected(std::string(arg) + " wants a value");
        } else if (auto taken = takeValue(o, arg, argv[++i]); !taken) {
            return std::unexpected(taken.error());
        }
    }
    if (auto whole = checkWhole(o, folders); !whole) return std::unexpected(whole.error());
    return o;
}

}  // namespace runegate::mkupdate
