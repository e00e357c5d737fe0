#include <gtest/gtest.h>

#include "core/platform/reader_streambuf.h"
#include "support/string_reader.h"

using runegate::Error;
using runegate::ReaderStreambuf;
using runegate::testing::StringReader;

// The parser pulls byte by byte: each refill must be one read handed on at once (a trickling
// body is not waited on), and after the end or an error the reader must be left alone.
TEST(ReaderStreambufTest, OneReadPerRefillAndNoneAfterTheEnd) {
    StringReader reader("abc", 2);
    reader.failAtEnd(Error("connection reset"));
    ReaderStreambuf buffer(reader, 16);

    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(reader.reads(), 1u);
    EXPECT_EQ(buffer.sbumpc(), 'b');
    EXPECT_EQ(reader.reads(), 1u);
    EXPECT_EQ(buffer.sbumpc(), 'c');
    EXPECT_EQ(reader.reads(), 2u);
    EXPECT_FALSE(buffer.error());

    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    ASSERT_TRUE(buffer.error());
    EXPECT_EQ(buffer.error()->text(), "connection reset");
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    EXPECT_EQ(reader.reads(), 3u);
}

TEST(ReaderStreambufTest, EndOfDataIsNoError) {
    StringReader reader("x");
    ReaderStreambuf buffer(reader);
    EXPECT_EQ(buffer.sbumpc(), 'x');
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    EXPECT_FALSE(buffer.error());
    EXPECT_EQ(reader.reads(), 2u);
}
