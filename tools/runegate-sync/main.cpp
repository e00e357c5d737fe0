// runegate-sync: brings a game folder in line with an update folder, as the launcher does,
// from the command line. The hash cache "Runegate.cache" lives in the game folder.
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/api/engine.h"
#include "core/engine/api/failure_lines.h"
#include "core/engine/api/outcome.h"
#include "core/engine/api/run_lines.h"
#include "core/engine/transport/address_list.h"
#include "core/engine/transport/rate_limiter.h"
#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"
#include "core/platform/shown_address.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "tools/runegate-sync/log_progress.h"
#include "tools/runegate-sync/terminal_progress.h"

using namespace runegate;
using namespace runegate::sync;

namespace {

// Printed on stdout for --help, and on stderr after the reason when the arguments or the game
// folder are refused.
constexpr const char* usage =
    "usage: runegate-sync [--full] [--wait] [--transfers N] [--download-limit KB] [--public-key KEYS]\n"
    "                     [--mirror URL]... [--log FILE] [--prepare-next] <game folder> <update address>\n"
    "       runegate-sync --help\n"
    "  <update address>   the update folder's address, starting http:// or https://, as UpdateUrl=\n"
    "                     in Runegate.ini\n"
    "  --full             hash every game file, also those whose size and time match what the\n"
    "                     hash cache recorded (the launcher's Full Check): repairs files changed\n"
    "                     behind its back\n"
    "  --wait             when another run is updating the same game folder, wait for it to end\n"
    "                     instead of giving up\n"
    "  --transfers N      downloads in flight at once, 1 to 16 (default 4)\n"
    "  --download-limit KB  download at most KB kilobytes a second (1 KB = 1024 bytes), all transfers\n"
    "                     together; 0 (the default) for no limit\n"
    "  --public-key KEYS  accept only update folders signed with one of these keys (comma-separated,\n"
    "                     as \"mkupdate keygen\" prints them); without, a folder seen signed once is\n"
    "                     held to the key it was signed with\n"
    "  --mirror URL       another address that serves the same update folder, tried in order\n"
    "                     when a request to the update address fails (give it once per mirror)\n"
    "  --log FILE         append what the run did to FILE, as the launcher does to Runegate.log\n"
    "  --prepare-next     once the game is up to date, fetch what the next version (named by the\n"
    "                     update folder, mkupdate --next) adds into Runegate.next in the game\n"
    "                     folder, as the launcher does while the player plays: its release then\n"
    "                     takes those files from there instead of downloading them\n";
// The usage text spells this limit out as "1 to 16", so the two have to change together.
constexpr unsigned mostTransfers = 16;

// Filled by parseArgs. When help is set, gameFolder and address may still be empty and unchecked,
// so main tests help before it uses them.
struct Args {
    bool full = false;
    bool wait = false;  // for another run on the same folder to end, instead of giving up
    bool help = false;
    bool prepareNext = false;  // pre-download the next version once up to date
    unsigned transfers = 0;  // 0: the engine's default
    std::int64_t downloadLimit = 0;  // bytes per second; 0: no cap
    std::string gameFolder;
    std::string address;
    std::vector<P256Point> publicKeys;
    std::vector<std::string> mirrors;
    std::string logFile;
};

// What is wrong with an argument: one line that names it and says why.
using Why = std::optional<std::string>;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The whole text must be a number in range: "16" gives 16, while "17", "0", "4x", "-1" and an
// empty text give nothing. Because 0 is refused here, a 0 in Args::transfers can only mean that
// the option was not given.
std::optional<unsigned> transferCount(std::string_view text) {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > mostTransfers) return std::nullopt;
    return n;
}

// The engine adds each file's name to the address's path: a query or a fragment would end up
// in the middle of every request, and the server would never see the folder.
Why addressProblem(std::string_view what, std::string_view address) {
    if (!isHttpAddress(address))
        return std::string(what) + " must start http:// or https://, not " + quoted(shownAddress(address));
    if (address.find_first_of("?#") != std::string_view::npos)
        return std::string(what) + " has a query or a fragment (a \"?\" or \"#\" and what follows): file names go after "
               "the address's path, so give the update folder's address without one";
    return std::nullopt;
}

// Decides whether parseArgs hands the next argument to takeValue. A flag added here needs its own
// branch there too, since takeValue's last branch takes whatever is left as --log.
bool takesValue(std::string_view flag) {
    return flag == "--transfers" || flag == "--download-limit" || flag == "--public-key" || flag == "--mirror" ||
           flag == "--log";
}

// Stores one option's value, or returns why it can't be used. Given twice, --transfers,
// --download-limit and --log keep the last value, while --public-key and --mirror add to what is
// already there.
Why takeValue(Args& args, std::string_view flag, std::string_view value) {
    if (flag == "--transfers") {
        auto n = transferCount(value);
        if (!n) return "--transfers wants a number from 1 to " + std::to_string(mostTransfers) + ", not " + quoted(value);
        args.transfers = *n;
    } else if (flag == "--download-limit") {
        // The option counts kilobytes and the field bytes, so 500 is held as 512000.
        auto rate = rateFromKB(value);
        if (!rate) return "--download-limit wants a number of kilobytes a second, 0 for no limit, not " + quoted(value);
        args.downloadLimit = *rate;
    } else if (flag == "--public-key") {
        auto keys = parsePublicKeys(value);
        if (!keys) return "--public-key: " + keys.error().text();
        args.publicKeys.insert(args.publicKeys.end(), keys->begin(), keys->end());
    } else if (flag == "--mirror") {
        auto named = parseAddresses(value);
        // A value that yields no address or several is refused, so one --mirror adds exactly one
        // entry and the order on the command line is the order in the list.
        if (named.size() != 1) return std::string("--mirror wants one address starting http:// or https://");
        if (Why why = addressProblem("--mirror", named.front())) return why;
        args.mirrors.push_back(named.front());
    } else {
        args.logFile = value;
    }
    return std::nullopt;
}

// Expects exactly two, the folder first. A folder name with a space left unquoted arrives as two
// arguments, which makes the address the third one that the message names.
Why takePositional(Args& args, const std::vector<std::string>& positional) {
    if (positional.size() < 2) return std::string("wants a game folder and an update address");
    if (positional.size() > 2)
        return "wants a game folder and an update address, and " + quoted(positional[2]) + " is a third";
    args.gameFolder = positional[0];
    args.address = positional[1];
    return addressProblem("the update address", args.address);
}

// Options and positional arguments may come in any order, since the latter are gathered first and
// judged after the loop. The first bad option ends the parsing with its reason.
std::expected<Args, std::string> parseArgs(int argc, char** argv) {
    Args args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--full") {
            args.full = true;
        } else if (arg == "--wait") {
            args.wait = true;
        } else if (arg == "--prepare-next") {
            args.prepareNext = true;
        } else if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (takesValue(arg)) {
            if (i + 1 >= argc) return std::unexpected(std::string(arg) + " wants a value");
            // The argument after the flag is consumed whatever it looks like: "--log --full" names
            // a log file "--full" and does not turn on the full check.
            if (Why why = takeValue(args, arg, argv[++i])) return std::unexpected(*why);
        } else if (arg.starts_with("-")) {
            // A game folder whose name starts with a dash has to be written with a path before it,
            // such as "./-name".
            return std::unexpected("unknown option " + std::string(arg));
        } else {
            positional.emplace_back(arg);
        }
    }
    // Help needs no folder or address, so it returns before they are checked. An unknown option or
    // a bad value anywhere on the line has already been reported by then, even with --help
    // present.
    if (args.help) return args;
    if (Why why = takePositional(args, positional)) return std::unexpected(*why);
    return args;
}

// Chooses by what stdout is, not by out, so out has to be the stream that writes there; both
// callers pass std::cout. A pipe or a file gets plain lines, without the escape codes that redraw
// a terminal line.
std::unique_ptr<ProgressDisplay> displayFor(std::ostream& out) {
    if (!isatty(STDOUT_FILENO)) return std::make_unique<LogProgress>(out);
    winsize size{};
    // Falls back to 80 when the size can't be read or the terminal reports 0 columns, as a width
    // of 0 would leave progressLine no room for text.
    std::size_t columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    return std::make_unique<TerminalProgress>(out, columns);
}

// One run per game folder: two would share the temporary files and the cache. Nothing when
// the folder is not ours to update; the reason has been printed.
std::optional<FolderLock> lockFolder(const Args& args) {
    // The first try doesn't wait, so the waiting message appears only when another run really
    // holds the folder. A failure of the waiting call lands in the same checks below as a failure
    // of the first.
    auto lock = FolderLock::tryAcquire(args.gameFolder);
    if (!lock && lock.error().is(errFolderLocked()) && args.wait) {
        std::cerr << "runegate-sync: waiting for another update in " << args.gameFolder << " to end" << std::endl;
        lock = FolderLock::acquire(Context::background(), args.gameFolder);
    }
    // Ownership passes to the caller, which has to keep the lock for as long as it works in the
    // folder.
    if (lock) return std::move(*lock);
    if (lock.error().is(errFolderLocked()))
        std::cerr << "runegate-sync: another update is running in " << args.gameFolder << "\n";
    else
        std::cerr << "runegate-sync: " << lock.error().text() << "\n";
    return std::nullopt;
}

// A log that can't be written is named once; the update goes on without it.
void logTrouble(const Error& error) {
    std::cerr << "runegate-sync: can't write the log (" << error.text()
              << "); the update goes on without it. Give --log a regular file in a folder that exists." << std::endl;
}

// The next version's files fetched into Runegate.next after a run that completed; whether
// that went well (a folder that names no next version has nothing to prepare).
bool prepareNext(Engine& engine, const Manifest& current, const Context& ctx) {
    // Counts as success, so --prepare-next can stay on a regular command line without making the
    // exit code 1 whenever no next version is named.
    if (current.Next.empty()) {
        std::cout << "The update folder names no next version: nothing to prepare." << std::endl;
        return true;
    }
    auto display = displayFor(std::cout);
    // Takes the report by value, so the prefix changes a copy and not the engine's own. The prefix
    // has no digit, which matters to LogProgress: it tells phases apart by the text before the
    // first digit.
    auto report = [&](Progress p) {
        p.Status = "Preparing the next update: " + p.Status;
        display->report(p, ProgressDisplay::Clock::now());
    };
    auto next = engine.FetchNextManifest(ctx, current);
    if (!next) {
        // The display is finished before each message below, so the text starts on a line of its
        // own and not behind a half-drawn progress line.
        display->finish();
        std::cout << "The next update was not prepared: " << next.error().text() << std::endl;
        return false;
    }
    PreDownloadResult staged = engine.PreDownload(ctx, current, *next, std::numeric_limits<std::int64_t>::max(), report);
    display->finish();
    if (staged.run.error) {
        std::cout << "The next update was not prepared: " << staged.run.error->text() << std::endl;
        return false;
    }
    std::cout << "The next update is prepared: its new files wait in Runegate.next for its release." << std::endl;
    return true;
}

}  // namespace

// Checks the arguments and the folder, takes the lock, sets up the engine, then fetches the
// manifest and synchronises against it. Exits with 2 when the arguments or the folder are wrong, 1
// when the lock, the manifest, the synchronisation or the requested preparation fails, and 0
// otherwise.
int main(int argc, char** argv) {
    auto args = parseArgs(argc, argv);
    if (!args) {
        std::cerr << "runegate-sync: " << args.error() << "\n" << usage;
        return 2;
    }
    if (args->help) {
        std::cout << usage;
        return 0;
    }
    // Comes before the lock, so a mistyped folder gets the usage text and exit code 2 and not a
    // locking error.
    auto folder = statPath(args->gameFolder);
    if (!folder || !folder->isDir) {
        std::cerr << "runegate-sync: " << args->gameFolder << " is not a folder\n" << usage;
        return 2;
    }
    auto lock = lockFolder(*args);
    if (!lock) return 1;

    // Declared before the engine, whose OnProgress refers to it: locals are destroyed in reverse
    // order, so the display outlives the engine. The same holds for the lock above.
    auto display = displayFor(std::cout);
    auto engine = NewEngine(args->gameFolder, args->address);
    if (args->transfers > 0) engine->Transfers = args->transfers;
    engine->DownloadLimit = args->downloadLimit;
    engine->PublicKeys = args->publicKeys;
    engine->Mirrors = args->mirrors;
    if (!args->logFile.empty()) engine->Log = std::make_shared<RunLog>(args->logFile, RunLog::defaultBound, logTrouble);
    // A steady clock, so a change of the system time doesn't distort the duration. It starts after
    // the lock is held, which leaves time spent waiting for another run out of it.
    const auto start = std::chrono::steady_clock::now();
    logStart(engine->Log.get(), "runegate-sync", std::string(args->full ? "full check of " : "update of ") + args->gameFolder);
    logAddresses(engine->Log.get(), *engine);
    engine->OnProgress = [&](const Progress& p) { display->report(p, ProgressDisplay::Clock::now()); };
    auto ctx = Context::background();

    Progress connecting;
    connecting.Status = "Connecting to update server...";
    // Shown at once by either display, since nothing was reported before it, so the user sees a
    // status while the manifest is being fetched.
    display->report(connecting, ProgressDisplay::Clock::now());
    auto manifest = engine->FetchManifest(ctx);
    if (!manifest) {
        display->finish();
        // Unreachable: what the player is told, then the whole reason for whoever runs this.
        std::string why = manifest.error().is(errRefused())
                              ? refusalText(manifest.error().text())
                              : std::string(unreachableText) + "\n" + unreachableCause(manifest.error()) + "\n" +
                                    manifest.error().text();
        std::cout << why << std::endl;
        logEnd(engine->Log.get(), why, start);
        return 1;
    }
    SyncResult result = engine->Sync(ctx, *manifest, args->full);
    display->finish();
    std::cout << outcomeText(result, args->full) << std::endl;
    // Written before any preparation of the next version, whose result goes to stdout and the exit
    // code but not into this closing entry.
    logEnd(engine->Log.get(), outcomeText(result, args->full), start);
    if (result.error) return 1;
    // prepareNext runs only when it was asked for and the synchronisation ended without an error.
    // && binds tighter than ?:, so the exit code is 1 just when the preparation was asked for and
    // failed.
    return args->prepareNext && !prepareNext(*engine, *manifest, ctx) ? 1 : 0;
}
