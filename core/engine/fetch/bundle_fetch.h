#pragma once
// A bundle run of the download phase: one single-range GET of a bundle, its members taken
// from the body as it streams, each one put in place as a download of its own file would be.
// A member that can't be, and every member after a body that broke, is given back to be
// fetched from its own gzip copy; a file in use, a full disk or a cancelled run fails its
// file as it would there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/fetch/bundle_runs.h"
#include "core/engine/fetch/fetch_tools.h"

namespace runegate {

// What becomes of a run's members, told as it happens (the download phase's board).
struct MemberReports {
    std::function<void(std::int64_t bytes)> onWire;               // any bytes of the body
    std::function<void(std::size_t file, std::int64_t bytes)> received;  // bytes of a member
    std::function<void(std::size_t file, const Status& outcome)> finished;
    std::function<void(std::size_t file)> givenBack;
};

// One request, and each of the run's members (*files[m.file], at names[m.file]) put in place and
// finished, or failed for good, or given back. Members not reached are neither.
void fetchBundleRun(const FetchTools& tools, const Context& ctx, const BundleRun& run,
                    const std::vector<std::string>& names, const std::vector<const FileEntry*>& files,
                    const MemberReports& reports);

}  // namespace runegate
