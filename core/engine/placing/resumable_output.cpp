/*
 * Keeps a partly written big file and a small record of each piece's progress, so that a later
 * attempt can go on from there. open comes first and returns the recorded pieces; an empty list
 * means that start must lay out new ones. Writers then fill file() and report through note, and
 * close precedes the rename into place.
 */
#include "core/engine/placing/resumable_output.h"

#include <cstring>

#include "core/engine/placing/chunk_staging.h"
#include "core/platform/read_all.h"

namespace runegate {

namespace {

constexpr std::string_view magic = "RGTOUT1\n";
constexpr std::size_t headerSize = 12;  // the magic and the count
constexpr std::size_t pieceSize = 12;
constexpr std::size_t mostPieces = 64;
constexpr const char* recordName = "pieces";

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads from the highest byte down; the cast keeps bytes from 0x80 up from being sign-extended.
// The caller makes sure that four bytes lie at `at`.
std::uint32_t getU32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

std::string encodeOutputPieces(const std::vector<OutputPiece>& pieces) {
    std::string out(magic);
    putU32(out, static_cast<std::uint32_t>(pieces.size()));
    for (const OutputPiece& p : pieces) {
        putU32(out, p.first);
        putU32(out, p.last);
        putU32(out, p.next);
    }
    return out;
}

std::optional<std::vector<OutputPiece>> decodeOutputPieces(std::string_view bytes, std::uint32_t members) {
    if (bytes.size() < headerSize || !bytes.starts_with(magic)) return std::nullopt;
    const std::uint32_t n = getU32(bytes, magic.size());
    // The size must match exactly: two pieces take 12 + 2 * 12 = 36 bytes.
    if (n == 0 || n > mostPieces || bytes.size() != headerSize + n * pieceSize) return std::nullopt;
    std::vector<OutputPiece> pieces;
    std::uint32_t end = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = headerSize + k * pieceSize;
        OutputPiece p{getU32(bytes, at), getU32(bytes, at + 4), getU32(bytes, at + 8)};
        // With 10 members, (0, 4, 2) and (4, 10, 10) pass: end goes 0, 4, 10, and next equal to
        // last marks a finished piece. A gap, an overlap or an empty piece refuses the whole
        // record.
        if (p.first != end || p.last <= p.first || p.next < p.first || p.next > p.last) return std::nullopt;
        end = p.last;
        pieces.push_back(p);
    }
    if (end != members) return std::nullopt;
    return pieces;
}

ResumableOutput::ResumableOutput(const std::string& root, const std::string& fileHash)
    : folder_(joinPath(joinPath(root, stagingFolderName), fileHash)),
      outputPath_(joinPath(folder_, stagedOutputName)),
      recordPath_(joinPath(folder_, recordName)) {}

Result<std::vector<OutputPiece>> ResumableOutput::open(std::uint32_t members) {
    if (auto made = makeDirs(folder_); !made) return fail(made.error());
    // Only regular files, never through a link: the staging folder lies in a folder others may write.
    auto output = File::openUpdate(outputPath_, 0644);
    if (!output) return fail(output.error());
    output_ = std::move(*output);
    auto record = File::openUpdate(recordPath_, 0644);
    if (!record) return fail(record.error());
    record_ = std::move(*record);
    // The longest valid record is 12 + 64 * 12 = 780 bytes. An unreadable or longer one yields no
    // pieces rather than an error.
    auto bytes = readAll(record_, headerSize + mostPieces * pieceSize + 1, Error("a record too long"));
    if (!bytes) return std::vector<OutputPiece>{};
    return decodeOutputPieces(*bytes, members).value_or(std::vector<OutputPiece>{});
}

Status ResumableOutput::start(const std::vector<OutputPiece>& pieces) {
    // Made anew, not cut to nothing: ext4 writes a file cut to zero back to the disk as it is
    // closed (auto_da_alloc), which cost half a second for a 1 GiB file.
    (void)output_.close();
    (void)removeFile(outputPath_);
    auto output = File::createNew(outputPath_, 0644);
    if (!output) return fail(output.error());
    output_ = std::move(*output);
    const std::string bytes = encodeOutputPieces(pieces);
    // Without the cut, a shorter record would keep the old one's tail and fail the decoder's exact
    // size check.
    if (auto cut = record_.truncate(0); !cut) return cut;
    return record_.writeAt(0, bytes);
}

// Overwrites just the piece's third field, at 12 + 12 + 8 = 32 for k = 1, so notes for different
// pieces don't overlap. Call it after the members before next are written.
void ResumableOutput::note(std::size_t k, std::uint32_t next) {
    std::string bytes;
    putU32(bytes, next);
    (void)record_.writeAt(static_cast<std::int64_t>(headerSize + k * pieceSize + 8), bytes);
}

Status ResumableOutput::close() {
    (void)record_.close();
    return output_.close();
}

// Chunks staged under the same file hash share this folder and go with it.
void ResumableOutput::clear() {
    (void)close();
    (void)removeTree(folder_);
}

}  // namespace runegate
