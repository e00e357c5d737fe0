// decodeManifest: the reader for the shape mkupdate writes first; for any other document the
// general decoder, given the same bytes again and then the rest of the body, so the outcome
// is the general decoder's, read error included.

#include <algorithm>
#include <cstring>

#include "core/documents/manifest_fixed_form.h"
#include "core/documents/manifest_sizes.h"

namespace runegate {

namespace {

// The body piece by piece, each piece one read (so nothing past the document is asked for);
// the end or the error is remembered for the replay.
class BodyPieces {
public:
    explicit BodyPieces(Reader& body) : body_(body) {}

    bool more(std::string& text) {
        if (ended_) return false;
        char buffer[64 * 1024];
        Result<std::size_t> n = body_.read(buffer);
        if (!n) error_ = n.error();
        ended_ = !n || *n == 0;
        if (ended_) return false;
        text.append(buffer, *n);
        return true;
    }

    Reader& body() { return body_; }
    bool ended() const { return ended_; }
    const std::optional<Error>& error() const { return error_; }

private:
    Reader& body_;
    bool ended_ = false;
    std::optional<Error> error_;
};

// The bytes already taken in, then what the body had left to say.
class Replay : public Reader {
public:
    Replay(std::string_view seen, BodyPieces& rest) : seen_(seen), rest_(rest) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (!seen_.empty()) {
            const std::size_t n = std::min(buffer.size(), seen_.size());
            std::memcpy(buffer.data(), seen_.data(), n);
            seen_.remove_prefix(n);
            return n;
        }
        if (rest_.error()) return fail(*rest_.error());
        if (rest_.ended()) return std::size_t{0};
        return rest_.body().read(buffer);
    }

private:
    std::string_view seen_;
    BodyPieces& rest_;
};

}  // namespace

Result<Manifest> decodeManifest(Reader& body) {
    BodyPieces pieces(body);
    json::Scanner in([&](std::string& text) { return pieces.more(text); });
    if (std::optional<Manifest> manifest = decodeFixedManifest(in)) {
        if (Status sizes = checkSizes(*manifest); !sizes) return fail(sizes.error());
        return std::move(*manifest);
    }
    Replay again(in.text(), pieces);
    return decodeManifestGeneral(again);
}

}  // namespace runegate
