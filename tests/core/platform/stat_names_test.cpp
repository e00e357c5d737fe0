// statNamesIn answers for a folder's names in one go what statPath would say of each, or
// nothing where it can't be sure; the check then asks statPath.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace std::string_view_literals;
using testing::fsPath;
using testing::TempDir;
using testing::writeFile;

struct NameCase {
    std::string_view name;
    bool answered;  // whether an answer is required (then it must be statPath's)
};

// Whether the system here made a symbolic link (Wine has none).
bool linked(const std::string& target, const std::string& link) {
    std::error_code ec;
    std::filesystem::create_symlink(fsPath(target), fsPath(link), ec);
    return !ec;
}

TEST(StatNamesTest, AnswersAsStatPathOrNotAtAll) {
    TempDir dir;
    const std::string folder = dir.file("data");
    writeFile(joinPath(folder, "a.dat"), "abc");
    writeFile(joinPath(folder, "Ärger ☃.txt"), "hello");
    writeFile(joinPath(folder, "empty"), "");
    writeFile(joinPath(folder, "deeper/b.dat"), "b");
    const bool links = linked(joinPath(folder, "a.dat"), joinPath(folder, "link")) &&
                       linked(joinPath(folder, "nowhere"), joinPath(folder, "dangling"));

    const std::vector<NameCase> cases = {
        {"a.dat", true},
        {"Ärger ☃.txt", true},
        {"empty", true},
        {"deeper", true},                         // a folder, reported as one
        {"missing", false},
        {"A.DAT", false},                         // another letter case: statPath's lookup decides
        {"a.dat.", false},                        // Windows would read it as a.dat
        {"a.dat ", false},
        {"deeper/b.dat", false},                  // not a name in this folder
        {"deeper\\b.dat", false},
        {"", false},
        {".", false},
        {"..", false},
        {"a.dat\0x"sv, false},                    // the system would stop at the NUL
        {"link", !windowsNaming()},               // followed on Linux; statPath's to follow on Windows
        {"dangling", false},
    };
    std::vector<std::string_view> names;
    for (const auto& c : cases) names.push_back(c.name);
    const auto found = statNamesIn(folder, names);
    ASSERT_EQ(found.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const NameCase& c = cases[i];
        SCOPED_TRACE(std::string(c.name));
        if ((c.name == "link" || c.name == "dangling") && !links) continue;
        if (c.answered) {
            EXPECT_TRUE(found[i].has_value());
        }
        if (!found[i]) continue;
        auto alone = statPath(joinPath(folder, std::string(c.name)));
        ASSERT_TRUE(alone) << alone.error().text();
        EXPECT_EQ(found[i]->size, alone->size);
        EXPECT_EQ(found[i]->mtimeNs, alone->mtimeNs);
        EXPECT_EQ(found[i]->isDir, alone->isDir);
    }
    EXPECT_EQ(found[0]->size, 3);
    EXPECT_TRUE(found[3]->isDir);
}

TEST(StatNamesTest, AFolderThatIsMissingOrAFileAnswersNothing) {
    TempDir dir;
    writeFile(dir.file("file"), "abc");
    const std::vector<std::string_view> names = {"file", "x"};
    for (const std::string& folder : {dir.file("missing"), dir.file("file"), dir.file("missing/deeper")}) {
        SCOPED_TRACE(folder);
        const auto found = statNamesIn(folder, names);
        ASSERT_EQ(found.size(), names.size());
        EXPECT_FALSE(found[0] || found[1]);
    }
    // Read up to the NUL, the path would name the folder that holds "file".
    EXPECT_FALSE(statNamesIn(std::string(dir.path()).append(1, '\0').append("x"), names)[0]);
    EXPECT_TRUE(statNamesIn(dir.path(), names)[0]);
}

}  // namespace
}  // namespace runegate
