#pragma once
// The update engine: one game folder, one update folder on a web server, and the rules for
// bringing the first in line with the second.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/address_list.h"
#include "core/engine/byte_range.h"
#include "core/engine/chunk_staging.h"
#include "core/engine/rate_limiter.h"
#include "core/cache/cache_file.h"
#include "core/documents/manifest.h"
#include "core/engine/run_log.h"
#include "core/hashing/hash_file.h"
#include "core/platform/context.h"
#include "core/platform/disk_space.h"
#include "core/platform/ecdsa.h"
#include "core/platform/http.h"
#include "core/signing/trust_store.h"
#include "core/store/pack_index.h"
#include "core/store/store_description.h"

namespace runegate {

// One progress report of a synchronisation run.
struct Progress {
    std::string Status;  // "Checking files %d / %d" or "Downloading %d / %d"
    std::string FileName;
    std::int64_t FileDone = 0;
    std::int64_t FileTotal = 0;
    std::int64_t AllDone = 0;
    std::int64_t AllTotal = 0;
    // A report of the download phase: AllDone and AllTotal count bytes on the wire, and
    // AllDone never goes back.
    bool Downloading = false;
};

// How a synchronisation run ended: the files put in place and, when it failed, why.
struct SyncResult {
    int count = 0;
    std::optional<Error> error;
};

class DownloadBoard;
struct BundleRun;

// What a patch by runs came to for one file, when it did not fail.
enum class StoreWay {
    Placed,    // the file is in place
    GzipCopy,  // no usable index, too little saved, a bad member or answer: fetch the whole gzip copy
};

class Engine {
public:
    std::string Root;                       // the game folder
    std::string BaseURL;                    // the update folder's address as configured
    std::shared_ptr<HttpClient> HTTP;       // carries every request
    std::function<void(const Progress&)> OnProgress;  // may be empty
    // Further addresses that serve the same update folder (MirrorUrls in Runegate.ini,
    // --mirror of runegate-sync), in the order to try them when a request to BaseURL fails
    // as a host (hostFailed). The manifest's own mirrors serve the files it lists, never its
    // documents. Whichever address serves them, documents are held to the keys kept for
    // BaseURL and files to the manifest's hashes.
    std::vector<std::string> Mirrors;
    // Where the run's lines for support go (Runegate.log, runegate-sync --log); may be empty.
    std::shared_ptr<RunLog> Log;
    std::string CacheFile;                  // Root joined with "Runegate.cache"

    // The operator's keys (PublicKey in Runegate.ini, --public-key of runegate-sync). With
    // one, only signed documents are read; with none, an update folder seen signed is
    // trusted with the key it was first signed with. Either way TrustFile keeps the key that
    // last verified the folder, which holds it from then on, with or without these.
    std::vector<P256Point> PublicKeys;
    std::string TrustFile;  // Root joined with "Runegate.trust"

    // Threads that examine files in the checking phase: 0 means one per core, 1 examines
    // each file on the run's own thread, as the reports name it.
    unsigned CheckThreads = 0;

    // Downloads in flight at once in the download phase; 1 fetches one file after another
    // in manifest order on the run's own thread.
    unsigned Transfers = 4;

    // The most bytes per second that the downloads of a run (game files, pack indexes, runs
    // of chunks, the launcher) take together; 0: no cap.
    std::int64_t DownloadLimit = 0;

    // Waits between download attempts; replaceable so that tests need not sleep. Called from
    // the download workers, several at once when Transfers > 1.
    std::function<void(std::chrono::seconds)> RetryWait;

    Result<Manifest> FetchManifest(const Context& ctx);
    // reference: where the news lies, relative to the update folder or absolute;
    // empty means "news.json".
    Result<std::vector<NewsItem>> FetchNews(const Context& ctx, const std::string& reference);

    // The settings of the last verified manifest from BaseURL whose run completed (Sync),
    // kept in TrustFile: what PLAY starts when an update is refused. None when no run from a
    // signed manifest has completed there.
    std::optional<Settings> KeptSettings();

    // Brings the game folder in line with the manifest: checks every file, then downloads
    // what is missing or differs, up to three attempts each. Holds mu for the whole run.
    // Once every file is in place, the manifest's settings are kept for KeptSettings.
    SyncResult Sync(const Context& ctx, const Manifest& manifest, bool full);

    // Fetches the launcher the manifest offers into dest and verifies it. onProgress (may
    // be empty) hears the bytes received so far and the expected size.
    Status DownloadUpdater(const Context& ctx, const Manifest& manifest, const std::string& dest,
                           const std::function<void(std::int64_t, std::int64_t)>& onProgress);

private:
    // Tests reach the engine's own steps through this seam (tests/support/engine_test_seam.h).
    friend struct EngineTestSeam;

    std::mutex mu;       // held for a whole synchronisation run; guards cache, Store (packs) and bundles
    std::mutex cacheMu;  // also guards cache while downloads run on several threads
    HashCache cache;     // relative path -> what was last observed of the local file
    // The update folder's packs as the current run's manifest announces them; none when it
    // announces none or a form that this engine can't read.
    std::optional<StoreDescription> Store;
    // The bundles of small files that the current run's manifest names (Manifest::Bundles).
    std::vector<std::string> bundles;
    std::mutex trustMu;  // one reading and writing of TrustFile at a time (manifest, news)
    // The staging folder's room, shared by the run's downloads; counted afresh each run.
    StagingRoom stagingRoom;
    // A transfer that delivers nothing at all for this long is dead, however patient we are
    // with slow ones (game files, runs of chunks, the launcher).
    std::chrono::seconds idleLimit{60};
    std::atomic<std::int64_t> bytesReceived{0};  // in the current download phase, for the log
    // Where requests go: the documents' addresses (BaseURL and Mirrors) as the last
    // FetchManifest left them, and the files' (those and the manifest's mirrors) for the run
    // in progress. Replaced whole under sourcesMu; each list is shared with the bodies read from it.
    std::mutex sourcesMu;
    std::shared_ptr<AddressList> documentSources;
    std::shared_ptr<AddressList> fileSources;
    std::shared_ptr<AddressList> documentAddresses();
    std::shared_ptr<AddressList> fileAddresses();
    // The addresses of the files that manifest lists: the documents' and then its own
    // mirrors, starting where the documents' requests start now.
    std::shared_ptr<AddressList> addressesFor(const Manifest& manifest);
    // DownloadLimit, shared by every body read of the downloads; set again when they begin.
    RateLimiter downloadRate;
    // The room left on the game folder's volume (replaceable in tests).
    std::function<Result<std::int64_t>(const std::string&)> freeSpace = freeDiskSpace;

    // One GET with the engine's two headers. Only a final status of exactly 200 succeeds;
    // a positive limit bounds the whole exchange, reading of the body included. A positive
    // idle limit fails the transfer once no byte at all has arrived for that long. stored:
    // the body exactly as the server keeps it, no content coding undone (game files and the
    // launcher, whose bytes are checked and bounded here). With a range, asks for those bytes
    // alone, and also succeeds with a 206 whose Content-Range names exactly that range; a 200
    // then carries the whole object (a host that ignores Range).
    Result<HttpResponse> get(const Context& ctx, const std::string& url, std::chrono::nanoseconds limit,
                             std::chrono::seconds idle = std::chrono::seconds(0), bool stored = false,
                             std::optional<ByteRange> range = std::nullopt);

    // A response and the address that gave it (its index in the list asked).
    struct Served {
        HttpResponse response;
        std::size_t address = 0;
    };
    // get for reference (relative to the update folder, or absolute) + query at the first
    // address of sources that answers, moving on after each host failure; a read of the body
    // that fails marks its address failed too, so the next attempt goes elsewhere. Any other
    // failure is the answer.
    Result<Served> getFrom(const Context& ctx, const std::shared_ptr<AddressList>& sources,
                           std::string_view reference, std::string_view query, std::chrono::nanoseconds limit,
                           std::chrono::seconds idle = std::chrono::seconds(0), bool stored = false,
                           std::optional<ByteRange> range = std::nullopt);
    void log(std::string_view line);
    // The address the documents came from last: where their requests start now.
    std::string servedBy();

    // The keys the update folder's documents must be signed with: PublicKeys and the key
    // that last verified a document from BaseURL; none when neither (no signed folder seen
    // there: documents as they come). A refusal while TrustFile is damaged.
    Result<std::vector<P256Point>> trustedKeys();
    // What a caller of fetchSigned does with the verified payload before anything is
    // recorded: decode it, and check or note what it says in state (under address).
    using TakePayload = std::function<Status(std::string_view payload, const std::string& address, TrustState& state)>;
    // Fetches reference + ".signed", verifies it with keys (with none: trusts the key it
    // names, on first use; signed with another key: follows the folder's key rotation
    // statement when one of keys signed it), checks its kind, expiry and serial against
    // TrustFile, hands the payload to take, and records the outcome there. Every refusal is
    // errRefused(); nothing is written then, and a record that can't be written is one.
    Status fetchSigned(const Context& ctx, const std::string& reference, std::string_view kind,
                       std::chrono::nanoseconds limit, std::int64_t byteLimit, std::vector<P256Point> keys,
                       const TakePayload& take);
    // The signed document at reference + ".signed", bounded to byteLimit and the header, and
    // whether the main address (not a mirror) served it.
    struct SignedBytes {
        std::string bytes;
        bool fromMainAddress = true;
    };
    Result<SignedBytes> fetchSignedBytes(const Context& ctx, const std::string& reference, std::chrono::nanoseconds limit,
                                         std::int64_t byteLimit);

    // Whether the local file at rel has the manifest entry's content. Uses the cached hash
    // when size and modification time are unchanged (and not a full check); otherwise
    // hashes the file and records it. An error means "not current" with the reason.
    // Expects mu to be held.
    Result<bool> fileOK(const std::string& rel, const FileEntry& entry, bool full, const ByteCountFn& onChunk);
    void loadCache();
    void saveCache();

    // Fetches one game file, verifies it against the entry's size and hash through a temporary
    // file beside the target, and renames it into place: a big file with a local copy by the
    // runs of its pack that the copy lacks when they save enough (chunked_download.cpp),
    // otherwise by its whole gzip copy. onBytes hears of the compressed bytes as they arrive;
    // onPlan (may be empty), before the first byte, of the amount this attempt will transfer,
    // and again (counting from nothing) should it go back to the whole gzip copy. Expects mu
    // to be held; several downloads of different files may run at once.
    Status download(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes, const FileEntry& entry,
                    const ByteCountFn& onPlan = {});
    // The whole gzip copy in one request; a big pack's arriving bytes staged, and a staged
    // prefix taken up again by a range request from its last whole member's end (download.cpp).
    Status fetchWhole(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes, const ByteCountFn& onPlan,
                      const FileEntry& entry);
    // Inflates a whole gzip copy from compressed into the temporary file, verifies it and
    // renames it into place.
    Status placeGzip(const std::string& rel, Reader& compressed, const FileEntry& entry);
    // The patch by runs: the file put in place, or the whole gzip copy to be fetched instead;
    // fails only for what would fail the gzip copy too, or a transfer that broke off.
    Result<StoreWay> downloadPatch(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes,
                                   const ByteCountFn& onPlan, const FileEntry& entry);
    // The file's pack index and its size in bytes (chunked_download.cpp).
    Result<std::pair<std::vector<PackChunk>, std::int64_t>> fetchPackIndex(const Context& ctx, const FileEntry& entry);
    // Makes the folders that the file at rel goes in.
    Status makeFolderFor(const std::string& rel);
    // The last steps of every download: content (the file's bytes) into a new temporary file
    // beside the target, checked against the entry's size and hash as it is written (stopped
    // as soon as it passes the size), renamed into place (errFileInUse when that fails) and
    // noted in the cache. The temporary file is gone on every failure.
    Status placeFile(Reader& content, const std::string& rel, const FileEntry& entry);
    // One bundle run of the download phase (bundle_download.cpp): one request, and each of its
    // members (files[m.file], at names[m.file]) put in place and finished on the board, or
    // failed there for good (a file in use, a full disk, a cancelled run), or given back to
    // be fetched from its own gzip copy. Members not reached stay with the job.
    void fetchBundleRun(const Context& ctx, const BundleRun& run, DownloadBoard& board,
                        const std::vector<std::string>& names, const std::vector<FileEntry>& files);
    // Records in the cache what the file at rel, just put in place with content hash, looks like.
    void notePlaced(const std::string& rel, const std::string& hash);

    void report(const Progress& progress);
    // Sync's two phases; both expect mu to be held. The first returns the entries to fetch.
    Result<std::vector<FileEntry>> checkFiles(const Context& ctx, const std::vector<FileEntry>& files, bool full);
    SyncResult downloadFiles(const Context& ctx, const std::vector<FileEntry>& needed);
    // Fails, naming both figures, when the needed files can't fit on the game folder's
    // volume (room_check.h); fine when the volume can't tell its free space.
    Status checkRoom(const std::vector<FileEntry>& needed);
    // What the download of f may stage, with or without a local copy (room_check.cpp).
    std::int64_t stagedAtMost(const FileEntry& f, bool localCopy) const;
    // One file of the download phase under the run's retry rules; a failure names the file.
    Status fetchWithRetries(const Context& ctx, std::size_t index, DownloadBoard& board, const std::string& rel,
                            const FileEntry& entry);
};

// The one error meaning that a game file can't be replaced because it is in use.
const Error& errFileInUse();

// Marks the failure of a request that the server answered with another status than 200; no
// text of its own.
const Error& errHttpStatus();

std::unique_ptr<Engine> NewEngine(std::string root, std::string baseURL);

}  // namespace runegate
