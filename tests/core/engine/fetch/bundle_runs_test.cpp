/*
 * Checks how files packed in bundles are grouped into single range reads, and which file names may
 * be handled apart from others. Small helpers build entries, pass them on by address and turn the
 * planned runs into text, so a case is just a list of places and the expected lines. File numbers
 * in the results are positions in the input list.
 */
#include <gtest/gtest.h>

#include "core/engine/fetch/bundle_runs.h"
#include "core/engine/transport/byte_range.h"
#include "core/engine/run/name_clash.h"

namespace runegate {
namespace {

// 64 characters make these acceptable as hashes, and the differing first letters serve as bundle
// labels in the expected text.
const std::string hashA(64, 'a'), hashB(64, 'b');
constexpr std::int64_t MiB = std::int64_t{1} << 20;

FileEntry member(std::int64_t bundle, std::int64_t offset, std::int64_t size) {
    FileEntry f;
    f.Bundle = bundle;
    f.BundleOffset = offset;
    f.GzSize = size;
    return f;
}

// The entries by address, as the download phase hands them over.
std::vector<const FileEntry*> addresses(const std::vector<FileEntry>& files) {
    // Holds pointers into the caller's list, which must outlive them and not be resized meanwhile.
    std::vector<const FileEntry*> out;
    for (const FileEntry& f : files) out.push_back(&f);
    return out;
}

// The runs as text: "<bundle letter> first-last: files" per run.
std::vector<std::string> planned(const std::vector<FileEntry>& files, const std::vector<std::string>& bundles) {
    std::vector<std::string> out;
    // Lets all files share runs; the flag that forbids it has its own test below.
    for (const BundleRun& r : planBundleRuns(addresses(files), std::vector<bool>(files.size(), true), bundles)) {
        std::string text = r.bundle.substr(0, 1) + " " + std::to_string(r.range.first) + "-" + std::to_string(r.range.last) + ":";
        for (const BundleMember& m : r.members) text += " " + std::to_string(m.file);
        out.push_back(text);
    }
    return out;
}

TEST(BundleRunsTest, MembersCloseTogetherShareARun) {
    struct Case {
        const char* name;
        std::vector<FileEntry> files;
        std::vector<std::string> runs;
    };
    // Ranges include their last byte. In the first case file 2 starts at 1048675 and has 10 bytes,
    // so the run ends at 1048684. In the third, two members of 6 MiB fill 12 and another would
    // make 18, over the 16 allowed, so a new run starts at 12582912. In the last, bundle 3 is past
    // the list's end, bundle 2 isn't a hash, and one member ends 5 bytes beyond the read limit.
    const Case cases[] = {
        {"gaps under 1 MiB are read through, in offset order",
         {member(0, 500, 100), member(0, 0, 100), member(0, 100 + MiB - 1, 10)},
         {"a 0-1048684: 1 0 2"}},
        {"a gap of 1 MiB splits; a run of one member is left to its own copy",
         {member(0, 0, 100), member(0, 100, 50), member(0, 150 + MiB, 10)},
         {"a 0-149: 0 1"}},
        {"a run spans at most 16 MiB",
         {member(0, 0, 6 * MiB), member(0, 6 * MiB, 6 * MiB), member(0, 12 * MiB, 6 * MiB), member(0, 18 * MiB, 1)},
         {"a 0-12582911: 0 1", "a 12582912-18874368: 2 3"}},
        {"an overlapping member starts another run",
         {member(0, 0, 100), member(0, 100, 100), member(0, 150, 100), member(0, 250, 10)},
         {"a 0-199: 0 1", "a 150-259: 2 3"}},
        {"each bundle its own runs",
         {member(1, 0, 10), member(0, 0, 10), member(1, 10, 10), member(0, 10, 10)},
         {"a 0-19: 1 3", "b 0-19: 0 2"}},
        {"unusable places are no members",
         {member(0, 0, 10), member(0, 10, 10), member(3, 20, 10), member(2, 30, 10), member(0, -1, 10),
          member(0, 40, 0), member(0, bundleReadLimit - 5, 10), member(-1, 50, 10)},
         {"a 0-19: 0 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planned(c.files, {hashA, hashB, "not a hash"}), c.runs);
    }
}

TEST(BundleRunsTest, FilesThatMayNotGoWithOthersStayOnTheirOwn) {
    std::vector<FileEntry> files = {member(0, 0, 10), member(0, 10, 10), member(0, 20, 10)};
    auto runs = planBundleRuns(addresses(files), {true, false, true}, {hashA});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].members.size(), 2u);
    EXPECT_EQ(runs[0].members[1].file, 2u);
    // File 1 is left out as a member, but its 10 bytes lie between the others and are read
    // through, so the range is still 0 to 29.
    EXPECT_EQ(runs[0].range, (ByteRange{0, 29}));
}

TEST(NameClashTest, NamesOfOneFileAreNotAlone) {
    const std::vector<std::string> names = {"data/a.txt", "data/b.txt", "data/a.txt", "sys/c.dll", "data/A.txt"};
    // A repeated name marks both of its places, not just the later one, so neither copy counts as
    // alone.
    const std::vector<bool> alone = namesAlone(names);
    EXPECT_FALSE(alone[0]);
    EXPECT_TRUE(alone[1]);
    EXPECT_FALSE(alone[2]);
    EXPECT_TRUE(alone[3]);
#ifdef _WIN32
    EXPECT_FALSE(alone[4]);  // letter case is one file's
#else
    EXPECT_TRUE(alone[4]);
#endif
}

}  // namespace
}  // namespace runegate
