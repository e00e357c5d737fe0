/*
 * Reads a manifest from the scanner in one forward pass, filling a Manifest as it goes. The object
 * template walks a JSON object and hands each member name to a lambda, which reads the value
 * straight into its field and answers with a bit, or with 0 to give up. The list readers append an
 * element first and then fill it in place. A refusal at any depth travels up as false and ends the
 * pass, so decodeFixedManifest returns a whole manifest or nothing.
 */
#include "core/documents/manifest_fixed_form.h"

namespace runegate {

namespace {

bool stringValue(json::Scanner& in, std::string& out) {
    in.skipSpace();
    bool plain = false;
    return in.string(out, plain);
}

bool integerValue(json::Scanner& in, std::int64_t& out) {
    in.skipSpace();
    return in.integer(out);
}

// {"name":value,...}: member(name) reads each value, false for a name or value not taken.
// A name given twice is not taken either (the general decoder says what it means).
template <class Member>
bool object(json::Scanner& in, Member member) {
    if (!in.take('{')) return false;
    in.skipSpace();
    // The empty object is settled here because the loop insists on a name. For the same reason a
    // comma right before the closing brace is refused.
    if (in.literal("}")) return true;
    std::string name;
    unsigned seen = 0;
    do {
        in.skipSpace();
        bool plain = false;
        if (!in.string(name, plain) || !in.take(':')) return false;
        const unsigned bit = member(name);
        // With {"s":1,"h":"x","s":2} in updater, seen goes from 0 to 1 to 3, and the second "s"
        // answers 1, which is already set, so the object is refused. By then the second value has
        // overwritten the first, which does no harm because a refusal discards the whole manifest.
        if (bit == 0 || (seen & bit) != 0) return false;
        seen |= bit;
    } while (in.take(','));
    return in.take('}');
}

// Each member reader answers with the member's own bit once its value is read, 0 otherwise.
unsigned read(bool ok, unsigned bit) { return ok ? bit : 0; }

bool updater(json::Scanner& in, UpdaterInfo& out) {
    return object(in, [&](const std::string& name) -> unsigned {
        if (name == "s") return read(integerValue(in, out.Size), 1);
        if (name == "h") return read(stringValue(in, out.Hash), 2);
        if (name == "c") return read(stringValue(in, out.Copy), 4);
        return 0;
    });
}

bool settings(json::Scanner& in, Settings& out) {
    const std::pair<const char*, std::string*> fields[] = {
        {"serverName", &out.ServerName}, {"website", &out.WebsiteURL}, {"register", &out.RegisterURL},
        {"news", &out.NewsURL},          {"login", &out.LoginServer},  {"game", &out.GameServer},
        {"exe", &out.GameExe},
    };
    return object(in, [&](const std::string& name) -> unsigned {
        // The bit comes from the position in the table: "news" at index 3 answers 8, "exe" at
        // index 6 answers 64. A new row therefore needs no number of its own.
        for (unsigned i = 0; i < std::size(fields); ++i) {
            if (name == fields[i].first) return read(stringValue(in, *fields[i].second), 1u << i);
        }
        return 0;
    });
}

bool file(json::Scanner& in, FileEntry& out) {
    return object(in, [&](const std::string& name) -> unsigned {
        if (name == "bo") return read(integerValue(in, out.BundleOffset), 32);
        // Only the first character is looked at below, so without this test a name such as "path"
        // would be taken for "p". It also keeps name[0] away from an empty name.
        if (name.size() != 1) return 0;
        switch (name[0]) {
        case 'p': return read(stringValue(in, out.Path), 1);
        case 's': return read(integerValue(in, out.Size), 2);
        case 'h': return read(stringValue(in, out.Hash), 4);
        case 'z': return read(integerValue(in, out.GzSize), 8);
        case 'b': return read(integerValue(in, out.Bundle), 16);
        case 'c': return read(stringValue(in, out.Copy), 64);
        default: return 0;
        }
    });
}

bool files(json::Scanner& in, std::vector<FileEntry>& out) {
    if (!in.take('[')) return false;
    in.skipSpace();
    if (in.literal("]")) return true;
    do {
        // The entry is in the list before it is read, so members the document leaves out keep the
        // defaults of FileEntry. An entry that fails halfway stays in the list, but the manifest
        // holding it is dropped.
        if (!file(in, out.emplace_back())) return false;
    } while (in.take(','));
    return in.take(']');
}

// ["text",...]: anything else is the general decoder's to judge.
bool texts(json::Scanner& in, std::vector<std::string>& out) {
    if (!in.take('[')) return false;
    in.skipSpace();
    if (in.literal("]")) return true;
    do {
        if (!stringValue(in, out.emplace_back())) return false;
    } while (in.take(','));
    return in.take(']');
}

bool removedFile(json::Scanner& in, RemovedFile& out) {
    return object(in, [&](const std::string& name) -> unsigned {
        if (name == "p") return read(stringValue(in, out.Path), 1);
        // The whole list counts as one member: its bit is answered only once the closing bracket
        // has been read.
        if (name == "h") return read(texts(in, out.Hashes), 2);
        if (name == "n") return read(integerValue(in, out.Builds), 4);
        return 0;
    });
}

bool removedFiles(json::Scanner& in, std::vector<RemovedFile>& out) {
    if (!in.take('[')) return false;
    in.skipSpace();
    if (in.literal("]")) return true;
    do {
        if (!removedFile(in, out.emplace_back())) return false;
    } while (in.take(','));
    return in.take(']');
}

}  // namespace

std::optional<Manifest> decodeFixedManifest(json::Scanner& in) {
    Manifest manifest;
    const bool ok = object(in, [&](const std::string& name) -> unsigned {
        if (name == "generated") return read(stringValue(in, manifest.Generated), 1);
        // The updater comes into being as soon as its name is met. A document without the member
        // leaves it unset, while "updater":{} gives one with default values.
        if (name == "updater") return read(updater(in, manifest.Updater.emplace()), 2);
        if (name == "settings") return read(settings(in, manifest.Settings), 4);
        if (name == "files") return read(files(in, manifest.Files), 8);
        if (name == "signed") return read(stringValue(in, manifest.Signed), 16);
        if (name == "packs") return read(stringValue(in, manifest.Store), 32);
        if (name == "mirrors") return read(texts(in, manifest.Mirrors), 64);
        if (name == "channel") return read(stringValue(in, manifest.Channel), 128);
        if (name == "bundles") return read(texts(in, manifest.Bundles), 256);
        if (name == "removed") return read(removedFiles(in, manifest.Removed), 512);
        if (name == "next") return read(stringValue(in, manifest.Next), 512);
        if (name == "layout") return read(stringValue(in, manifest.Layout), 512);
        return 0;
    });
    // No member is required, so {} yields a manifest with default values rather than nullopt.
    if (!ok) return std::nullopt;
    return manifest;
}

}  // namespace runegate
