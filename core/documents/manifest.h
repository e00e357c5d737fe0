#pragma once
// The server's two documents, as the launcher decodes them.
//
// manifest.json, written by the server operator's tool:
//   {"generated":"2026-12-01T10:00:00Z",
//    "updater":{"s":4812800,"h":"<sha-256 hex>"},
//    "settings":{"serverName":"Kestrana","website":"https://…","register":"https://…",
//                "news":"news.json","login":"login.example.net:2106","game":"game.example.net:7777",
//                "exe":"system/l2.exe"},
//    "files":[{"p":"system/l2.exe","s":1234,"h":"<sha-256 hex>","z":567},
//             {"p":"system/small.ini","s":900,"h":"<sha-256 hex>","z":410,"b":0,"bo":8192}, …],
//    "packs":"gear1 min=16384 avg=65536 max=262144 threshold=1048576",
//    "bundles":["<sha-256 hex>", …],
//    "mirrors":["https://mirror.example.org/update/", …],
//    "signed":"<key id>","channel":"live",
//    "removed":[{"p":"system/old.dll","h":["<sha-256 hex>", …],"n":1}, …],
//    "next":"https://www.example.com/update-next/"}
// ("packs", when present, says that the gzip copies of big files are packs of members with
// an index each: core/store/. "bundles" names bundle files of small files' gzip copies; a file
// entry's "b" is the index of its bundle in that list and "bo" the offset of its member there,
// which is its gzip copy byte for byte ("z" bytes). Launchers that predate them skip all three,
// and so does this one a bundle list that is not a list of texts. "mirrors"
// names further addresses that serve the same folder; a value of another type, or an item
// that is not a text, is no mirror to this launcher.)
// "c", in a file entry or the updater, is the SHA-256 of that file's copy (its gzip copy, the
// launcher's own bytes), which lies at copies/<c0c1>/<c>: an address that no other bytes ever
// have, so that any cache serves it right. "layout":"copies" says that the folder holds no
// files/: a file's copy is then under copies/ or, for one without "c", its member in its
// bundle. Launchers that predate them
// skip both and read files/<p>.gz, which mkupdate keeps unless told to drop it.
// "signed" is written by mkupdate --sign: the folder also holds manifest.json.signed
// (core/signing/signed_document.h). "channel", in a signed manifest, names the channel it
// is for: a launcher refuses one for another channel than the folder's (none: the default).
// mkupdate keeps a folder's channel in its unsigned builds too, which launchers ignore.
// "removed" lists the paths that earlier builds of the folder named and this one does not:
// "h" every version of it that those builds named, "n" how many builds have listed it so far
// (mkupdate's count, to drop it after a while). A launcher removes the file at such a path
// only when it is one it put in place or checked at one of those versions. Launchers that
// predate it skip the member; this one reads a value that is not a list as no list, and drops
// an item that is no object or has a member of the wrong type (it removes nothing for it).
// "next" (mkupdate --next) is the address of the update folder of the version after this
// one, published ahead of its release: launchers that are up to date fetch what it adds into
// Runegate.next. Launchers that predate it skip the member, and this one a value that is not
// a text.
//
// news.json:
//   [{"date":"12 Dec","title":"Winter event","text":"…","channel":"live"}, …]
// ("channel", written by mkupdate --sign into every item, binds signed news to the folder's
// channel as "channel" binds the manifest; launchers that predate it skip the member.)
//
// Decoding rules shared by both: exactly one JSON value is read from the start of the body
// and whatever follows it is never read; member names match without regard to letter case;
// unknown members are ignored; absent or null members leave their field empty; integers are
// JSON numbers without fraction or exponent that fit in 64 signed bits; a value of the wrong
// type anywhere fails the whole document. In the manifest, sizes and offsets (a file's s, z
// and bo, the updater's s) are 0 or more, and an error about one names its file's path
// (manifest_sizes.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

struct FileEntry {
    std::string Path;        // p: relative to the game folder, "/" separated
    std::int64_t Size = 0;   // s: uncompressed size in bytes
    std::string Hash;        // h: SHA-256, 64 lower-case hexadecimal characters
    std::int64_t GzSize = 0; // z: size of the gzip copy
    std::int64_t Bundle = -1;      // b: index into Manifest::Bundles; -1: in no bundle
    std::int64_t BundleOffset = 0; // bo: where its gzip copy lies in that bundle
    std::string Copy;              // c: SHA-256 of its gzip copy, under copies/; empty: none

    bool operator==(const FileEntry&) const = default;
};

struct UpdaterInfo {
    std::int64_t Size = 0;  // s
    std::string Hash;       // h: empty means no launcher update is offered
    std::string Copy;       // c: SHA-256 of its copy under copies/ (its own bytes); empty: none

    bool operator==(const UpdaterInfo&) const = default;
};

// Server-provided settings; also the launcher's effective settings record.
struct Settings {
    std::string ServerName;   // serverName
    std::string WebsiteURL;   // website
    std::string RegisterURL;  // register
    std::string NewsURL;      // news
    std::string LoginServer;  // login
    std::string GameServer;   // game
    std::string GameExe;      // exe

    bool operator==(const Settings&) const = default;
};

// A path that left the game: what "removed" says of it.
struct RemovedFile {
    std::string Path;                 // p: relative to the game folder, "/" separated
    std::vector<std::string> Hashes;  // h: the SHA-256 of the versions earlier builds named
    std::int64_t Builds = 0;          // n: builds that have listed it, this one included

    bool operator==(const RemovedFile&) const = default;
};

struct Manifest {
    std::string Generated;                // generated
    std::optional<UpdaterInfo> Updater;   // updater
    ::runegate::Settings Settings;        // settings
    std::vector<FileEntry> Files;         // files
    std::string Signed;                   // signed: the id of the key the folder is signed with
    std::string Store;                    // packs: the store's description, as text
    std::vector<std::string> Bundles;     // bundles: the bundle files' SHA-256, in hex
    std::vector<std::string> Mirrors;     // mirrors: further addresses of this folder
    std::string Channel;                  // channel: what the signed manifest is for; empty: the default
    std::vector<RemovedFile> Removed;     // removed: paths that left the game
    std::string Next;                     // next: the next version's update folder; empty: none
    std::string Layout;                   // layout: "copies" when the folder holds no files/

    bool operator==(const Manifest&) const = default;
};

struct NewsItem {
    std::string Date;     // date
    std::string Title;    // title
    std::string Text;     // text
    std::string Channel;  // channel: in signed news, what it is for; empty: the default

    bool operator==(const NewsItem&) const = default;
};

// Decode one JSON value from the start of body. The caller bounds the body's length. A read
// error of body is returned as it is (it explains a cut-off document better than the parser).
// A manifest in the shape mkupdate writes is read without the general JSON lexer; any other
// document goes to the general decoder, with the same outcome.
Result<Manifest> decodeManifest(Reader& body);
// The general decoder alone.
Result<Manifest> decodeManifestGeneral(Reader& body);
Result<std::vector<NewsItem>> decodeNews(Reader& body);

}  // namespace runegate
