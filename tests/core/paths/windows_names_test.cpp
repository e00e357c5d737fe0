/*
 * Runs windowsNameProblem over relative paths and checks whether it reports a problem, not which
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths/windows_names.h"

namespace runegate {
namespace {

TEST(WindowsNamesTest, FindsNamesThatAliasAnotherFileOrADevice) {
    struct Row {
        std::string rel;
        bool problem;
    };
    // Device names count in any folder and letter case, with or without an extension: "nul.tar.gz"
    // is a problem, "COM10" isn't. The bytes C2 B9 are a superscript one, which Windows takes for
    // the digit in COM1. Windows also drops a dot or space at the end of a name, so "a/b." would
    // reach "a/b".
    const std::vector<Row> rows = {
        {"system/l2.exe", false},
        {"maps/22_22.unr", false},
        {"a b/c d.txt", false},
        {"CONSOLE.txt", false},
        {"COM0", false},
        {"COM10", false},
        {"LPT", false},
        {"auxiliary/x", false},
        {".hidden", false},
        {"con", true},
        {"CON", true},
        {"system/Con.txt", true},
        {"nul.tar.gz", true},
        {"PRN", true},
        {"aux/file", true},
        {"com1", true},
        {"COM9.log", true},
        {"lpt5", true},
        {"COM\xC2\xB9", true},
        {"CON .txt", true},
        {"a./b", true},
        {"a/b.", true},
        {"a /b", true},
        {"a/b ", true},
        {"a<b", true},
        {"a>b", true},
        {"a\"b", true},
        {"a|b", true},
        {"what?", true},
        {"*.dat", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rel);
        EXPECT_EQ(windowsNameProblem(row.rel).has_value(), row.problem);
    }
}

}  // namespace
}  // namespace runegate
