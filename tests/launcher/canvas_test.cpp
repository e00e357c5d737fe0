// The drawing primitives, checked on the canvas bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "canvas_fixture.h"
#include "cmd/Runegate/win32/dib.h"
#include "cmd/Runegate/win32/gdi_object.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/draw.h"
#include "cmd/Runegate/window/picture.h"

namespace runegate::testing {
namespace {

constexpr Colour grey{100, 100, 100};

// The tests share one canvas, so it is repainted before each of them. The fourth byte is set to 7,
// a value unlike the usual 0 or 255, so that a stray write to it shows up.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCanvas();
        paintCanvas(grey, 7);
        // Without this, GDI fills the background behind the letters too, and the pixel counts
        // would include more than the text.
        SetBkMode(canvas.dc(), TRANSPARENT);
    }

    Canvas& canvas = testCanvas();
};

TEST_F(CanvasTest, FillBlendsEachChannelWithTruncatingIntegerArithmetic) {
    struct Row {
        int alpha;
        Colour colour;
        Colour expected;
    };
    // The last row shows the truncation: 12700 / 255 gives 49, 45340 / 255 gives 177 and 13980 /
    // 255 gives 54, where rounding would give 50, 178 and 55.
    const std::vector<Row> rows = {
        {200, {200, 200, 200}, {178, 178, 178}},  // (100 * 55 + 200 * 200) / 255
        {255, {12, 34, 56}, {12, 34, 56}},        // opaque writes the colour exactly
        {0, {255, 255, 255}, grey},               // transparent leaves the pixel
        {128, {0, 255, 10}, {49, 177, 54}},       // each channel with its own colour byte
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "alpha " << row.alpha << " colour " << row.colour);
        paintCanvas(grey, 7);
        // The box covers pixels 10 and 11 both ways, so (11, 11) is its last pixel and 12 is
        // already outside.
        fill(canvas, 10, 10, 12, 12, row.alpha, row.colour);
        EXPECT_EQ(pixelAt(11, 11), row.expected);
        EXPECT_EQ(fourthByteAt(11, 11), 7) << "the fourth byte is never written";
        EXPECT_EQ(pixelAt(12, 11), grey) << "right edge is exclusive";
        EXPECT_EQ(pixelAt(11, 12), grey) << "bottom edge is exclusive";
    }
}

TEST_F(CanvasTest, FillIsClippedToTheCanvas) {
    struct Row {
        int left, top, right, bottom;
        int drawnLeft, drawnTop, drawnRight, drawnBottom;  // what must change; empty: nothing
    };
    // The first row, for example, keeps just 3 x 2 = 6 pixels of its box, and the third is cut to
    // one full line of 960.
    const std::vector<Row> rows = {
        {-5, -5, 3, 2, 0, 0, 3, 2},
        {950, 550, 1000, 600, 950, 550, 960, 560},
        {-100, 100, 2000, 101, 0, 100, 960, 101},
        {10, 10, 10, 20, 0, 0, 0, 0},        // no width
        {10, 20, 30, 10, 0, 0, 0, 0},        // inverted
        {-100, -100, -50, -50, 0, 0, 0, 0},  // wholly outside
        {960, 0, 1000, 560, 0, 0, 0, 0},
    };
    const Colour ink{1, 2, 3};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "fill(canvas, " << row.left << ", " << row.top << ", " << row.right
                                          << ", " << row.bottom << ")");
        paintCanvas(grey);
        fill(canvas, row.left, row.top, row.right, row.bottom, 255, ink);
        // The two checks work together: as many pixels changed as the clipped rectangle holds, and
        // all of that rectangle is ink, so nothing outside it was touched. For an empty rectangle
        // the area is 0 and the second check looks at no pixels.
        const int area = (row.drawnRight - row.drawnLeft) * (row.drawnBottom - row.drawnTop);
        EXPECT_EQ(pixelsNotOf(grey, 0, 0, canvasWidth, canvasHeight), area);
        EXPECT_EQ(pixelsNotOf(ink, row.drawnLeft, row.drawnTop, row.drawnRight, row.drawnBottom), 0);
    }
}

TEST_F(CanvasTest, FrameAroundTheCanvasColoursExactlyTheOutermostRing) {
    const Colour ink{120, 92, 38};
    // The four strips below include the corners, and the last check shows that the frame is one
    // pixel thick.
    frame(canvas, 0, 0, canvasWidth, canvasHeight, 255, ink);
    EXPECT_EQ(pixelsNotOf(ink, 0, 0, canvasWidth, 1), 0);
    EXPECT_EQ(pixelsNotOf(ink, 0, canvasHeight - 1, canvasWidth, canvasHeight), 0);
    EXPECT_EQ(pixelsNotOf(ink, 0, 0, 1, canvasHeight), 0);
    EXPECT_EQ(pixelsNotOf(ink, canvasWidth - 1, 0, canvasWidth, canvasHeight), 0);
    EXPECT_EQ(pixelsNotOf(grey, 1, 1, canvasWidth - 1, canvasHeight - 1), 0);
}

TEST_F(CanvasTest, VgradRunsFromTheTopColourToTheBottomColour) {
    const Colour top{250, 214, 120}, bottom{176, 128, 40};
    struct Row {
        int height;
        std::vector<Colour> expected;  // row by row
    };
    // A single row has no distance to blend over and takes the top colour. With three rows the
    // middle red is (250 + 176) / 2 = 213.
    const std::vector<Row> rows = {
        {1, {top}},
        {2, {top, bottom}},
        {3, {top, {213, 171, 80}, bottom}},  // halfway, truncated
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.height << " rows");
        paintCanvas(grey);
        vgrad(canvas, 40, 50, 45, 50 + row.height, top, bottom);
        for (int i = 0; i < row.height; ++i) {
            EXPECT_EQ(pixelsNotOf(row.expected[i], 40, 50 + i, 45, 51 + i), 0) << "row " << i;
        }
        // The gradient is 45 - 40 = 5 pixels wide, so three rows change 15 pixels and none beside
        // them.
        EXPECT_EQ(pixelsNotOf(grey, 0, 0, canvasWidth, canvasHeight), 5 * row.height);
    }
}

TEST_F(CanvasTest, DotFillsTheCircleInscribedInItsBox) {
    const Colour ink{90, 210, 110};
    dot(canvas, 682, 285, ink);
    EXPECT_EQ(pixelAt(682, 285), ink);
    EXPECT_EQ(pixelAt(678, 285), ink);
    EXPECT_EQ(pixelAt(677, 280), grey) << "corner of the box is outside the circle";
    const int drawn = pixelsNotOf(grey, 0, 0, canvasWidth, canvasHeight);
    // A circle of radius 5 covers about 78 pixels. The loose bound leaves room for how GDI rounds
    // the edge, yet fails for a mere outline or a few pixels.
    EXPECT_GT(drawn, 50);
    // Equal counts for the box and for the whole canvas mean that all drawn pixels lie in the box.
    EXPECT_EQ(pixelsNotOf(grey, 677, 280, 687, 290), drawn) << "nothing outside (677, 280)-(687, 290)";
}

TEST_F(CanvasTest, NewDibHasFourBytesPerPixel) {
    for (auto [width, height, bytes] : {std::tuple{32, 32, 4096}, {960, 560, 2150400}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        Dib dib = newDIB(width, height);
        // The bitmap goes to owner before the assertion, since a failed ASSERT leaves the function
        // at once.
        GdiObject<HBITMAP> owner(dib.bitmap);
        ASSERT_NE(dib.bitmap, nullptr);
        // Width times height times 4, so 32 x 32 gives 4096 bytes.
        EXPECT_EQ(dib.pixels.size(), static_cast<std::size_t>(bytes));
    }
}

TEST_F(CanvasTest, TextDrawsAmpersandsAsThemselves) {
    // As mnemonic prefixes, "&&" would draw one ampersand and "&" none.
    auto inked = [this](const char* string) {
        paintCanvas(grey);
        text(canvas, string, 100, 100, 300, 140, "title", DT_SINGLELINE, {240, 236, 226});
        return pixelsNotOf(grey, 100, 100, 300, 140);
    };
    const int one = inked("&");
    EXPECT_GT(one, 0);
    // Two ampersands should leave about twice the ink of one. If "&&" were read as an escaped
    // single one, the counts would be equal; the factor of 1.5 separates the two cases without
    // relying on exact glyph shapes.
    EXPECT_GT(inked("&&"), one * 3 / 2);
}

TEST_F(CanvasTest, ShadowTextIsABlackCopyTwoPixelsRightAndDownUnderTheText) {
    const Colour ink{232, 194, 106};
    const unsigned flags = DT_SINGLELINE;
    // The expected picture is drawn by hand, with the black copy first so that the coloured text
    // covers it where they overlap.
    text(canvas, "Rune", 102, 102, 302, 162, "title", flags, {0, 0, 0});
    text(canvas, "Rune", 100, 100, 300, 160, "title", flags, ink);
    GdiFlush();
    // A copy is needed because the canvas is repainted and drawn on again below.
    const std::vector<std::uint8_t> expected(canvas.pixels().begin(), canvas.pixels().end());

    // The same start as in SetUp, including the 7: all bytes are compared, so the default fourth
    // byte of 255 would make untouched pixels differ.
    paintCanvas(grey, 7);
    shadowText(canvas, "Rune", 100, 100, 300, 160, "title", flags, ink);
    GdiFlush();
    EXPECT_TRUE(std::ranges::equal(canvas.pixels(), expected));
    // Guards against both pictures matching merely because no text was drawn.
    EXPECT_GT(pixelsNotOf(grey, 100, 100, 302, 162), 0);
}

TEST(DecodePictureTest, PlacesThePictureTopLeftAndCutsOrPadsIt) {
    // A 3 x 2 RGBA PNG: red, half-transparent green, transparent blue / three greys.
    const std::vector<std::uint8_t> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d, 0x74, 0x66,
        0x1a, 0x00, 0x00, 0x00, 0x1e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
        0x1f, 0x08, 0x1b, 0x40, 0x14, 0x03, 0x97, 0x88, 0xdc, 0x7f, 0x0d, 0x23, 0x9b, 0xff, 0x6e, 0x01,
        0x51, 0xff, 0x01, 0x72, 0xfb, 0x09, 0x3c, 0xea, 0xd6, 0x48, 0xd0, 0x00, 0x00, 0x00, 0x00, 0x49,
        0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    using Bytes = std::vector<std::uint8_t>;
    struct Row {
        int width, height;
        Bytes expected;
    };
    // The sizes are the picture's own, a smaller one that loses the right column and the bottom
    // row, and a larger one padded with zero bytes on the right and below. Pixels come out as red,
    // green, blue, alpha, and colours are not multiplied by alpha: half-transparent green keeps
    // its 255.
    const std::vector<Row> rows = {
        {3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}},
        {2, 1, {255, 0, 0, 255, 0, 255, 0, 128}},
        {4, 3, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 0, 0, 0, 0,
                10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height);
        auto image = decodePicture(png, row.width, row.height);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(*image, row.expected);
    }
}

TEST(DecodePictureTest, RefusesWhatIsNotAPicture) {
    // Empty input, plain text, and a plausible start with nothing behind it must all come back as
    // no value.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10},  // a JPEG cut short
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(::testing::Message() << input.size() << " bytes");
        EXPECT_FALSE(decodePicture(input, 960, 560).has_value());
    }
}

}  // namespace
}  // namespace runegate::testing
