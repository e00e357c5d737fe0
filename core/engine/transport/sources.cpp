/*
 * Hands out shared address lists and swaps them whole under mu_, so that a reader holding an old
 * list keeps it while new requests get the new one.
 */
#include "core/engine/transport/sources.h"

namespace runegate {

void Sources::restartDocuments() {
    auto fresh = std::make_shared<AddressList>(main_, mirrors_);
    std::lock_guard lock(mu_);
    documents_ = std::move(fresh);
}

std::shared_ptr<AddressList> Sources::documents() {
    std::lock_guard lock(mu_);
    if (!documents_) documents_ = std::make_shared<AddressList>(main_, mirrors_);
    return documents_;
}

std::shared_ptr<AddressList> Sources::files() {
    {
        std::lock_guard lock(mu_);
        if (files_) return files_;
    }
    // The lock is released by now, since documents() takes the same mutex, which is not recursive.
    return documents();
}

std::shared_ptr<AddressList> Sources::filesFor(const std::vector<std::string>& manifestMirrors) {
    std::vector<std::string> others = mirrors_;
    others.insert(others.end(), manifestMirrors.begin(), manifestMirrors.end());
    return std::make_shared<AddressList>(main_, others, documents()->first());
}

void Sources::useFilesOf(const std::vector<std::string>& manifestMirrors) {
    // Built before locking, as filesFor goes through documents(), which locks mu_ itself.
    auto files = filesFor(manifestMirrors);
    std::lock_guard lock(mu_);
    files_ = std::move(files);
}

std::string Sources::servedBy() {
    auto list = documents();
    return list->addresses()[list->first()];
}

}  // namespace runegate
