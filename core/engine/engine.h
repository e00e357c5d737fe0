#pragma once
// The update engine: one game folder, one update folder on a web server, and the rules for
// bringing the first in line with the second.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/request_slots.h"
#include "core/manifest/cache_file.h"
#include "core/manifest/hash_file.h"
#include "core/manifest/manifest.h"
#include "core/platform/context.h"
#include "core/platform/ecdsa.h"
#include "core/platform/http.h"
#include "core/store/chunk_index.h"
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

class Engine {
public:
    std::string Root;                       // the game folder
    std::string BaseURL;                    // the update folder's address as configured
    std::shared_ptr<HttpClient> HTTP;       // carries every request
    std::function<void(const Progress&)> OnProgress;  // may be empty
    std::string CacheFile;                  // Root joined with "Runegate.cache"

    // The operator's keys (PublicKey in Runegate.ini, --public-key of runegate-sync). With
    // one, only signed documents are read; with none, an update folder seen signed is
    // trusted with the key it was first signed with, which TrustFile keeps.
    std::vector<P256Point> PublicKeys;
    std::string TrustFile;  // Root joined with "Runegate.trust"

    // Threads that examine files in the checking phase: 0 means one per core, 1 examines
    // each file on the run's own thread, as the reports name it.
    unsigned CheckThreads = 0;

    // Downloads in flight at once in the download phase; 1 fetches one file after another
    // in manifest order on the run's own thread.
    unsigned Transfers = 4;

    // Waits between download attempts; replaceable so that tests need not sleep. Called from
    // the download workers, several at once when Transfers > 1.
    std::function<void(std::chrono::seconds)> RetryWait;

    Result<Manifest> FetchManifest(const Context& ctx);
    // reference: where the news lies, relative to the update folder or absolute;
    // empty means "news.json".
    Result<std::vector<NewsItem>> FetchNews(const Context& ctx, const std::string& reference);

    // Brings the game folder in line with the manifest: checks every file, then downloads
    // what is missing or differs, up to three attempts each. Holds mu for the whole run.
    SyncResult Sync(const Context& ctx, const Manifest& manifest, bool full);

    // Fetches the launcher the manifest offers into dest and verifies it. onProgress (may
    // be empty) hears the bytes received so far and the expected size.
    Status DownloadUpdater(const Context& ctx, const Manifest& manifest, const std::string& dest,
                           const std::function<void(std::int64_t, std::int64_t)>& onProgress);

private:
    // Tests reach the engine's own steps through this seam (tests/support/engine_test_seam.h).
    friend struct EngineTestSeam;

    std::mutex mu;       // held for a whole synchronisation run; guards cache and Store
    std::mutex cacheMu;  // also guards cache while downloads run on several threads
    HashCache cache;     // relative path -> what was last observed of the local file
    // The update folder's chunk store as the current run's manifest announces it; none when
    // it announces none or one that this engine can't read.
    std::optional<StoreDescription> Store;
    std::mutex trustMu;  // one reading and writing of TrustFile at a time (manifest, news)
    // Requests in flight in the download phase, game files, indexes and chunks together:
    // Transfers of them, set again when a run's download phase begins.
    RequestSlots requestSlots{Transfers};

    // One GET with the engine's two headers. Only a final status of exactly 200 succeeds;
    // a positive limit bounds the whole exchange, reading of the body included. A positive
    // idle limit fails the transfer once no byte at all has arrived for that long. stored:
    // the body exactly as the server keeps it, no content coding undone (game files and the
    // launcher, whose bytes are checked and bounded here).
    Result<HttpResponse> get(const Context& ctx, const std::string& url, std::chrono::nanoseconds limit,
                             std::chrono::seconds idle = std::chrono::seconds(0), bool stored = false);

    // The keys the update folder's documents must be signed with: PublicKeys, else the key
    // first seen at BaseURL, else none (no signed folder seen there: documents as they come).
    std::vector<P256Point> trustedKeys();
    // Fetches reference + ".signed", verifies it with keys (with none: trusts the key it
    // names, on first use), checks its kind, expiry and serial against TrustFile, records it
    // there, and returns the document's bytes. Every refusal is errRefused(); nothing is
    // written then.
    Result<std::string> fetchSigned(const Context& ctx, const std::string& reference, std::string_view kind,
                                    std::chrono::nanoseconds limit, std::int64_t byteLimit, std::vector<P256Point> keys);

    // Whether the local file at rel has the manifest entry's content. Uses the cached hash
    // when size and modification time are unchanged (and not a full check); otherwise
    // hashes the file and records it. An error means "not current" with the reason.
    // Expects mu to be held.
    Result<bool> fileOK(const std::string& rel, const FileEntry& entry, bool full, const ChunkFn& onChunk);
    void loadCache();
    void saveCache();

    // Fetches the gzip copy of one game file, verifies it against the entry's size and hash
    // through a temporary file beside the target, and renames it into place. onBytes hears
    // of the compressed bytes as they arrive; onPlan (may be empty), when this attempt will
    // transfer another amount than the gzip copy's size, of that amount before the first
    // byte, and again (counting from nothing) should it go back to the gzip copy. Takes the
    // chunk store's way when there is a store and it saves enough. Expects mu to be held;
    // several downloads of different files may run at once.
    Status download(const Context& ctx, const std::string& rel, const ChunkFn& onBytes, const FileEntry& entry,
                    const ChunkFn& onPlan = {});
    // The chunk store's way (chunked_download.h): the file put in place, errFileInUse, or a
    // cancellation; nothing when the gzip copy must be fetched instead.
    std::optional<Status> downloadChunked(const Context& ctx, const std::string& rel, const ChunkFn& onBytes,
                                          const ChunkFn& onPlan, const FileEntry& entry);
    // The file's chunk index and its size in bytes (chunked_download.cpp).
    Result<std::pair<std::vector<ChunkRef>, std::int64_t>> fetchIndex(const Context& ctx, const FileEntry& entry);
    // The stored bytes of the store object at path (an index or a chunk), at most limit of
    // them, fetched while holding one of the request slots; onBytes hears of them as they arrive.
    Result<std::string> fetchStored(const Context& ctx, const std::string& path, std::int64_t limit,
                                    const ChunkFn& onBytes);
    // Records in the cache what the file at rel, just put in place with content hash, looks like.
    void notePlaced(const std::string& rel, const std::string& hash);

    void report(const Progress& progress);
    // Sync's two phases; both expect mu to be held. The first returns the entries to fetch.
    Result<std::vector<FileEntry>> checkFiles(const Context& ctx, const std::vector<FileEntry>& files, bool full);
    SyncResult downloadFiles(const Context& ctx, const std::vector<FileEntry>& needed);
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
