/*
 * Checks that an error wrapped twice gathers both prefixes in front of its text and still counts
 * as the sentinel, while equal text alone does not.
 */
#include <gtest/gtest.h>

#include "core/platform/error.h"

using runegate::Error;

TEST(ErrorTest, WrapKeepsTextAndIdentity) {
    static const Error sentinel("a game file is in use");
    Error wrapped = Error::wrap("system/l2.exe: ", sentinel);
    Error twice = Error::wrap("Update failed: ", wrapped);
    EXPECT_EQ(twice.text(), "Update failed: system/l2.exe: a game file is in use");
    EXPECT_TRUE(twice.is(sentinel));
    EXPECT_FALSE(Error("a game file is in use").is(sentinel));  // same text, another value
    EXPECT_FALSE(sentinel.is(twice));
}
