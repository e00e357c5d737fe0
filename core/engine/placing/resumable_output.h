#pragma once
// The output of a big file fetched in pieces (split_copy.h), kept in the staging folder until
// it is in place: Runegate.chunks/<file hash>/output, the file's bytes written where they
// belong, and beside it Runegate.chunks/<file hash>/pieces, how far each piece has come, so
// that a retry or the next run after a kill fetches only what no piece holds yet. The pieces
// file, integers little-endian:
//   8 bytes  "RGTOUT1\n"
//   4 bytes  the number of pieces, n
//   n times  4 bytes the piece's first member, 4 its end, 4 the member it goes on at
// Pieces lie end to end over the pack's members; the members before a piece's next one are
// whole in the output. A pieces file of another shape is no record: the file starts afresh.
// (Nothing is flushed to the disk: a power cut may leave a record ahead of the bytes, which the
// whole file's hash then refuses.)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/fs.h"

namespace runegate {

// Members [first, last) of a pack; those before next are whole in the output.
struct OutputPiece {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t next = 0;

    bool operator==(const OutputPiece&) const = default;
};

// The record's bytes for pieces, and back; a decode is strict: exactly that shape, pieces end
// to end from member 0 to `members`, each next within its piece.
std::string encodeOutputPieces(const std::vector<OutputPiece>& pieces);
std::optional<std::vector<OutputPiece>> decodeOutputPieces(std::string_view bytes, std::uint32_t members);

class ResumableOutput {
public:
    ResumableOutput(const std::string& root, const std::string& fileHash);

    // Opens the output and its record: the pieces an earlier attempt recorded for a pack of
    // `members` members, or none when there is no usable record.
    Result<std::vector<OutputPiece>> open(std::uint32_t members);
    // Starts the output afresh, cut into these pieces.
    Status start(const std::vector<OutputPiece>& pieces);
    // The output, for reading and writing at offsets from several threads.
    File& file() { return output_; }
    const std::string& path() const { return outputPath_; }
    // Piece k is whole up to member next. Quietly nothing when the record can't be written: the
    // download goes on, only less of it can be resumed.
    void note(std::size_t k, std::uint32_t next);
    // Closes both files (Windows renames no open file), reporting the output's close.
    Status close();
    // Removes the output and its record.
    void clear();

private:
    std::string folder_;
    std::string outputPath_;
    std::string recordPath_;
    File output_;
    File record_;
};

}  // namespace runegate
