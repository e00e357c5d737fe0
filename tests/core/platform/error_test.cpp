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

// Wrapping keeps the cause's kind unless told otherwise, so context added on the way out
// never turns a final failure into one worth retrying.
TEST(ErrorTest, WrappingKeepsTheKind) {
    const Error final("in use", runegate::ErrorKind::Final);
    const Error wrapped = Error::wrap("a/b.dat: ", Error::wrap("download: ", final));
    EXPECT_EQ(wrapped.kind(), runegate::ErrorKind::Final);
    EXPECT_TRUE(wrapped.is(final));
    EXPECT_EQ(Error::wrap("x: ", final, runegate::ErrorKind::Transient).kind(), runegate::ErrorKind::Transient);
    EXPECT_EQ(Error("plain").kind(), runegate::ErrorKind::Definite);
}

