#include "core/platform/error.h"

namespace runegate {

Error::Error(std::string text, ErrorKind kind, Fault fault)
    : node_(std::make_shared<const Node>(Node{std::move(text), kind, fault, nullptr})) {}

Error Error::wrap(std::string prefix, const Error& cause) { return wrap(std::move(prefix), cause, cause.kind()); }

Error Error::wrap(std::string prefix, const Error& cause, ErrorKind kind) {
    return wrap(std::move(prefix), cause, kind, cause.fault());
}

Error Error::wrap(std::string prefix, const Error& cause, ErrorKind kind, Fault fault) {
    Error e(std::move(prefix));
    e.node_ = std::make_shared<const Node>(Node{e.node_->text + cause.text(), kind, fault, cause.node_});
    return e;
}

std::string clipped(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    // With max 4, "abcé" (5 bytes) would be cut inside the é, so the cut moves back to 3 and gives
    // "abc...".
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return std::string(text.substr(0, cut)) + "...";
}

bool Error::is(const Error& target) const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
        if (n == target.node_.get()) return true;
    }
    return false;
}

}  // namespace runegate
