// The general manifest decoder: any JSON layout, straight from the response body, one
// parser event at a time.

#include <utility>

#include "core/json/json_record.h"
#include "core/json/json_sax.h"
#include "core/documents/manifest.h"
#include "core/documents/manifest_sizes.h"

namespace runegate {

namespace {

using json::Take;
using json::Type;
using json::Value;

constexpr json::Member<UpdaterInfo> kUpdaterMembers[] = {
    json::integerMember("s", &UpdaterInfo::Size),
    json::textMember("h", &UpdaterInfo::Hash),
    json::textMember("c", &UpdaterInfo::Copy),
};

constexpr json::Member<Settings> kSettingsMembers[] = {
    json::textMember("serverName", &Settings::ServerName),
    json::textMember("website", &Settings::WebsiteURL),
    json::textMember("register", &Settings::RegisterURL),
    json::textMember("news", &Settings::NewsURL),
    json::textMember("login", &Settings::LoginServer),
    json::textMember("game", &Settings::GameServer),
    json::textMember("exe", &Settings::GameExe),
};

constexpr json::Member<FileEntry> kFileMembers[] = {
    json::textMember("p", &FileEntry::Path),
    json::integerMember("s", &FileEntry::Size),
    json::textMember("h", &FileEntry::Hash),
    json::integerMember("z", &FileEntry::GzSize),
    json::integerMember("b", &FileEntry::Bundle),
    json::integerMember("bo", &FileEntry::BundleOffset),
    json::textMember("c", &FileEntry::Copy),
};

enum class DocumentMember { Generated, Updater, Settings, Files, Signed, Store, Mirrors, Channel, Bundles, Removed, Next, Layout };

struct DocumentName {
    std::string_view name;
    DocumentMember member;
};

constexpr DocumentName kDocumentMembers[] = {
    {"generated", DocumentMember::Generated},
    {"updater", DocumentMember::Updater},
    {"settings", DocumentMember::Settings},
    {"files", DocumentMember::Files},
    {"signed", DocumentMember::Signed},
    {"packs", DocumentMember::Store},
    {"mirrors", DocumentMember::Mirrors},
    {"channel", DocumentMember::Channel},
    {"bundles", DocumentMember::Bundles},
    {"removed", DocumentMember::Removed},
    {"next", DocumentMember::Next},
    {"layout", DocumentMember::Layout},
};

class ManifestDecoder {
public:
    explicit ManifestDecoder(Manifest& out) : out_(out) {}

    const std::string& error() const { return error_; }

    Take key(std::string_view name) {
        if (!error_.empty()) return Take::Fail;
        switch (where_) {
        case Where::Document: return documentKey(name);
        case Where::Updater: return selectSlot(kUpdaterMembers, *out_.Updater, name);
        case Where::Settings: return selectSlot(kSettingsMembers, out_.Settings, name);
        case Where::File: return selectSlot(kFileMembers, out_.Files.back(), name);
        case Where::RemovedItem: return removedKey(name);
        case Where::Top:
        case Where::Files:
        case Where::Mirrors:
        case Where::Bundles:
        case Where::Removed:
        case Where::RemovedHashes: break;  // no names outside objects
        }
        return Take::Skip;
    }

    Take value(const Value& v) {
        if (!error_.empty()) return Take::Fail;
        switch (where_) {
        case Where::Top: return topValue(v);
        case Where::Document: return documentValue(v);
        case Where::Files: return fileListValue(v);
        case Where::Mirrors: return mirrorValue(v);
        case Where::Bundles: return bundleValue(v);
        case Where::Updater: return integerValue(v, "updater");
        case Where::Settings: return memberValue(v);
        case Where::File: return fileMemberValue(v);
        case Where::Removed: return removedItemValue(v);
        case Where::RemovedItem: return removedMemberValue(v);
        case Where::RemovedHashes: return removedHashValue(v);
        }
        return Take::Fail;
    }

    void end() {
        switch (where_) {
        case Where::Document: where_ = Where::Top; break;
        case Where::Updater:
        case Where::Settings:
        case Where::Files:
        case Where::Mirrors:
        case Where::Bundles:
        case Where::Removed: where_ = Where::Document; break;
        case Where::RemovedItem:
            where_ = Where::Removed;
            if (removedBad_) out_.Removed.pop_back();
            break;
        case Where::RemovedHashes: where_ = Where::RemovedItem; break;
        case Where::File:
            where_ = Where::Files;
            // The entry's path is known only now: members come in any order.
            if (!entryError_.empty())
                error_ = entryName(out_.Files.back(), out_.Files.size() - 1) + ": " + std::exchange(entryError_, {});
            break;
        case Where::Top: break;
        }
    }

private:
    // Which object or array the parser is in.
    enum class Where { Top, Document, Updater, Settings, Files, File, Mirrors, Bundles, Removed, RemovedItem, RemovedHashes };
    // Which member of a removed item the next value is for.
    enum class RemovedMember { Path, Hashes, Builds };

    template <class Record, std::size_t N>
    Take selectSlot(const json::Member<Record> (&table)[N], Record& record, std::string_view name) {
        std::optional<json::Slot> slot = json::findSlot(table, record, name);
        if (!slot) return Take::Skip;
        // The slot points into the record itself. For a file entry that address is good only until
        // Files grows, so the slot is chosen anew for each member.
        slot_ = *slot;
        return Take::Enter;
    }

    Take documentKey(std::string_view name) {
        const DocumentName* found = json::findMember(kDocumentMembers, name);
        if (found == nullptr) return Take::Skip;
        member_ = found->member;
        if (member_ == DocumentMember::Generated) slot_ = json::Slot{found->name, &out_.Generated, nullptr};
        if (member_ == DocumentMember::Signed) slot_ = json::Slot{found->name, &out_.Signed, nullptr};
        if (member_ == DocumentMember::Store) slot_ = json::Slot{found->name, &out_.Store, nullptr};
        if (member_ == DocumentMember::Channel) slot_ = json::Slot{found->name, &out_.Channel, nullptr};
        if (member_ == DocumentMember::Next) slot_ = json::Slot{found->name, &out_.Next, nullptr};
        if (member_ == DocumentMember::Layout) slot_ = json::Slot{found->name, &out_.Layout, nullptr};
        return Take::Enter;
    }

    Take topValue(const Value& v) {
        // where_ stays at Top, as null opens no object whose end would lead back.
        if (v.type == Type::Null) return Take::Enter;  // an empty manifest
        if (v.type != Type::Object) return failWith(json::typeError(v, "manifest object"));
        where_ = Where::Document;
        return Take::Enter;
    }

    // A later duplicate member overwrites what an earlier one set: a second "updater" or
    // "settings" object updates the members it names, a second "files" list replaces the first.
    Take documentValue(const Value& v) {
        switch (member_) {
        case DocumentMember::Generated:
        case DocumentMember::Signed:
        case DocumentMember::Channel: return memberValue(v);
        case DocumentMember::Store:
        case DocumentMember::Layout:
            // A store described in a form this launcher does not know is no store to it.
            if (v.type != Type::String) return Take::Skip;
            return memberValue(v);
        case DocumentMember::Next:
            // Likewise: a next version named in another form is none.
            out_.Next.clear();
            if (v.type != Type::String) return Take::Skip;
            return memberValue(v);
        case DocumentMember::Mirrors:
            // Like the store: a list in a form this launcher does not know names no mirror.
            out_.Mirrors.clear();
            if (v.type != Type::Array) return Take::Skip;
            where_ = Where::Mirrors;
            return Take::Enter;
        case DocumentMember::Bundles:
            // Like the mirrors; an item that is not a text keeps its place, as a name that
            // is no bundle, so that the files' indexes still point where they should.
            out_.Bundles.clear();
            if (v.type != Type::Array) return Take::Skip;
            where_ = Where::Bundles;
            return Take::Enter;
        case DocumentMember::Removed:
            // Like the mirrors: a list in a form this launcher does not know removes nothing.
            out_.Removed.clear();
            if (v.type != Type::Array) return Take::Skip;
            where_ = Where::Removed;
            return Take::Enter;
        case DocumentMember::Updater:
            if (v.type == Type::Null) {
                out_.Updater.reset();
                return Take::Enter;
            }
            if (v.type != Type::Object) return failWith(json::typeError(v, "updater object"));
            if (!out_.Updater) out_.Updater.emplace();
            where_ = Where::Updater;
            return Take::Enter;
        case DocumentMember::Settings:
            if (v.type == Type::Null) return Take::Enter;
            if (v.type != Type::Object) return failWith(json::typeError(v, "settings object"));
            where_ = Where::Settings;
            return Take::Enter;
        case DocumentMember::Files:
            if (v.type != Type::Null && v.type != Type::Array) return failWith(json::typeError(v, "file list"));
            out_.Files.clear();
            if (v.type == Type::Array) where_ = Where::Files;
            return Take::Enter;
        }
        return Take::Fail;
    }

    // Each item appends one entry, and its members are filled in afterwards through Files.back().
    Take fileListValue(const Value& v) {
        if (v.type != Type::Null && v.type != Type::Object) return failWith(json::typeError(v, "file entry"));
        out_.Files.emplace_back();  // null stands for an entry with every field empty
        if (v.type == Type::Object) where_ = Where::File;
        return Take::Enter;
    }

    Take mirrorValue(const Value& v) {
        // A skipped item leaves no gap, as no other member refers to mirrors by index.
        if (v.type != Type::String) return Take::Skip;
        out_.Mirrors.emplace_back(*v.text);
        return Take::Enter;
    }

    Take bundleValue(const Value& v) {
        // For ["aa",5,"bb"] this stores "aa", an empty name and "bb", so a file with "b":2 still
        // finds "bb".
        out_.Bundles.emplace_back(v.type == Type::String ? *v.text : std::string());
        return v.type == Type::String ? Take::Enter : Take::Skip;
    }

    Take removedItemValue(const Value& v) {
        if (v.type != Type::Object) return Take::Skip;  // no item, so nothing removed for it
        out_.Removed.emplace_back();
        removedBad_ = false;
        where_ = Where::RemovedItem;
        return Take::Enter;
    }

    Take removedKey(std::string_view name) {
        if (json::sameMemberName(name, "p")) removedMember_ = RemovedMember::Path;
        else if (json::sameMemberName(name, "h")) removedMember_ = RemovedMember::Hashes;
        else if (json::sameMemberName(name, "n")) removedMember_ = RemovedMember::Builds;
        else return Take::Skip;
        return Take::Enter;
    }

    // A member of the wrong type drops its item when the item ends: an item that can't be read
    // whole must not remove anything.
    Take removedMemberValue(const Value& v) {
        RemovedFile& item = out_.Removed.back();
        if (v.type == Type::Null) return Take::Enter;
        if (removedMember_ == RemovedMember::Path && v.type == Type::String) item.Path = *v.text;
        else if (removedMember_ == RemovedMember::Builds && v.type == Type::Integer) item.Builds = v.integer;
        else if (removedMember_ == RemovedMember::Hashes && v.type == Type::Array) {
            item.Hashes.clear();
            where_ = Where::RemovedHashes;
        } else {
            removedBad_ = true;
            return Take::Skip;
        }
        return Take::Enter;
    }

    Take removedHashValue(const Value& v) {
        if (v.type == Type::String) {
            out_.Removed.back().Hashes.emplace_back(*v.text);
            return Take::Enter;
        }
        removedBad_ = true;
        return Take::Skip;
    }

    // An integer member given something else fails the document once the entry has ended,
    // with the entry named; the first such member of an entry is the one told.
    Take fileMemberValue(const Value& v) {
        if (slot_.integer == nullptr || v.type == Type::Null || v.type == Type::Integer) return memberValue(v);
        if (entryError_.empty()) entryError_ = notAnInteger(slot_.name, v);
        return Take::Enter;
    }

    Take integerValue(const Value& v, const std::string& what) {
        if (slot_.integer == nullptr || v.type == Type::Null || v.type == Type::Integer) return memberValue(v);
        return failWith(what + ": " + notAnInteger(slot_.name, v));
    }

    // Stores a value in the slot that the preceding key chose, so it may be called only for
    // members whose key sets one. A value that does not fit fails the whole document.
    Take memberValue(const Value& v) {
        if (json::put(slot_, v)) return Take::Enter;
        return failWith(json::slotError(slot_, v));
    }

    Take failWith(std::string text) {
        // The text is kept for error(), since Take itself carries no reason. Returning Fail lets
        // callers report and stop in one statement.
        error_ = std::move(text);
        return Take::Fail;
    }

    Manifest& out_;
    Where where_ = Where::Top;
    DocumentMember member_ = DocumentMember::Generated;
    json::Slot slot_;
    std::string entryError_;  // what is wrong with the file entry being read, told at its end
    RemovedMember removedMember_ = RemovedMember::Path;
    bool removedBad_ = false;  // the removed item being read has a member of the wrong type
    std::string error_;
};

}  // namespace

Result<Manifest> decodeManifestGeneral(Reader& body) {
    Manifest manifest;
    ManifestDecoder decoder(manifest);
    if (Status status = json::parseStream(body, decoder); !status) return fail(status.error());
    // An entry's error found at the document's last entry, with nothing after it to refuse.
    if (!decoder.error().empty()) return fail(decoder.error());
    if (Status sizes = checkSizes(manifest); !sizes) return fail(sizes.error());
    return manifest;
}

}  // namespace runegate
