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

// Wrapping keeps the cause's kind and fault unless told otherwise, so context added on the
// way out never turns a final failure into one worth retrying, nor hides what a player is told.
TEST(ErrorTest, WrappingKeepsTheKindAndTheFault) {
    using runegate::ErrorKind;
    using runegate::Fault;
    const Error final("in use", ErrorKind::Final, Fault::FileInUse);
    const Error wrapped = Error::wrap("a/b.dat: ", Error::wrap("download: ", final));
    EXPECT_EQ(wrapped.kind(), ErrorKind::Final);
    EXPECT_EQ(wrapped.fault(), Fault::FileInUse);
    EXPECT_TRUE(wrapped.is(final));
    const Error retried = Error::wrap("x: ", final, ErrorKind::Transient);
    EXPECT_EQ(retried.kind(), ErrorKind::Transient);
    EXPECT_EQ(retried.fault(), Fault::FileInUse);
    EXPECT_EQ(Error::wrap("x: ", final, ErrorKind::Final, Fault::DiskFull).fault(), Fault::DiskFull);
    EXPECT_EQ(Error("plain").kind(), ErrorKind::Definite);
    EXPECT_EQ(Error("plain").fault(), Fault::Unnamed);
}

