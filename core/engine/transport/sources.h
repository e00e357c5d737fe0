#pragma once
// Where the engine's requests go, kept from one call to the next: the documents' addresses
// (the update address and its mirrors) as the last manifest's fetch left them, and the files'
// (those and the manifest's own mirrors) for the run in progress. Each list is replaced whole
// and shared with the bodies read from it, so that a failure found while reading moves the
// list those requests came from.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine/transport/address_list.h"

namespace runegate {

class Sources {
public:
    // main and mirrors are read at each call (the engine's settings, which outlive this).
    Sources(const std::string& main, const std::vector<std::string>& mirrors) : main_(main), mirrors_(mirrors) {}

    // The documents' addresses start at the main one again: a new manifest's fetch.
    void restartDocuments();
    std::shared_ptr<AddressList> documents();
    // The files' addresses of the run in progress; the documents' before any run.
    std::shared_ptr<AddressList> files();
    // From now on the files' addresses are the documents' and then the manifest's mirrors,
    // starting where the documents' requests start now.
    void useFilesOf(const std::vector<std::string>& manifestMirrors);
    // The addresses a manifest with these mirrors has its files at, as useFilesOf makes them.
    std::shared_ptr<AddressList> filesFor(const std::vector<std::string>& manifestMirrors);
    // The address the documents came from last: where their requests start now.
    std::string servedBy();

private:
    const std::string& main_;
    const std::vector<std::string>& mirrors_;
    std::mutex mu_;
    std::shared_ptr<AddressList> documents_;
    std::shared_ptr<AddressList> files_;
};

}  // namespace runegate
