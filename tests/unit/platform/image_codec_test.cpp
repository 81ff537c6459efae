// The picture decoders and the encoder of platform/image.h, as every backend must answer: the
// same file gives the same depth, alpha flag and pixels, and a damaged file fails as a whole.
// The files are built chunk by chunk (png_fixture.h), so each case names what it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"
#include "png_fixture.h"
#include "util/text.h"

namespace {

using png_fixture::Chunk;
using png_fixture::File;
using png_fixture::Header;

// One pixel as the image stores it.
struct Px {
    // The field order is the byte order in memory, so the brace lists in the tables below read
    // blue, green, red, alpha. A file's RGB sample 10, 20, 30 is therefore expected as {30, 20,
    // 10, 255}.
    uint8_t b, g, r, a;
    bool operator==(const Px&) const = default;
};

// GoogleTest finds this overload by argument type when a comparison fails. The casts to int
// matter: a uint8_t would be streamed as a character, not a number. Red is printed first here,
// unlike in the brace lists.
void PrintTo(const Px& p, std::ostream* os) {
    *os << "(r " << int(p.r) << ", g " << int(p.g) << ", b " << int(p.b) << ", a " << int(p.a)
        << ")";
}

// Reads four bytes whatever the depth, so a 24-bit image must also use four bytes a pixel, and the
// tables can expect 255 in the fourth. A null address becomes {0, 0, 0, 0}, which looks the same
// as a clear black pixel; tests check the size separately where that matters.
Px At(const CImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.GetPixelAddress(x, y);
    return p ? Px{p[0], p[1], p[2], p[3]} : Px{0, 0, 0, 0};
}

// One row of the decoding table. Height has no field because the test expects 1 for each picture.
// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> file;
    int32_t width;
    int32_t bits;
    bool alpha;
    std::vector<Px> pixels;  // the first row, left to right
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries no state; it only ties the TEST_P body to the parameter type.
class PngDecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(PngDecodeTable, DepthAlphaAndStraightPixels) {
    const DecodeCase& c = GetParam();
    CImage image;
    // Fatal on purpose: after a failed decode the checks below would only add noise about an empty
    // image.
    ASSERT_TRUE(platform::image::DecodePng(c.file, image));
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), 1);
    EXPECT_EQ(image.GetBPP(), c.bits);
    EXPECT_EQ(image.HasAlpha(), c.alpha);
    // Runs over the expected pixels, not the image's width, so a pixel left out of a table row
    // goes unchecked.
    for (size_t x = 0; x < c.pixels.size(); ++x) {
        EXPECT_EQ(At(image, static_cast<int32_t>(x), 0), c.pixels[x]) << "pixel " << x;
    }
}

// Each row of image data starts with its filter byte. In "rgb", {0, 10, 20, 30, 250, 128, 1} is
// filter 0, then the pixels (10, 20, 30) and (250, 128, 1) in RGB order, which the image holds as
// {30, 20, 10} and {1, 128, 250}.
std::vector<DecodeCase> DecodeCases() {
    // Colour types: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
    const Chunk palette{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}};
    // A keyword, a zero byte and the text. The lower-case first letter of the type marks the chunk
    // as ancillary, which lets a decoder carry on without it.
    const Chunk text{"tEXt", {'a', 0, 'b'}};
    return {
        {"rgb",
         File(Header(2, 1, 8, 2), {}, {0, 10, 20, 30, 250, 128, 1}),
         2,
         24,
         false,
         {{30, 20, 10, 255}, {1, 128, 250, 255}}},
        // Colours stay as stored, also under low and zero alpha.
        {"rgba_straight",
         File(Header(3, 1, 8, 6), {}, {0, 200, 100, 50, 128, 9, 8, 7, 1, 1, 2, 3, 0}),
         3,
         32,
         true,
         {{50, 100, 200, 128}, {7, 8, 9, 1}, {3, 2, 1, 0}}},
        {"grey",
         File(Header(2, 1, 8, 0), {}, {0, 0, 77}),
         2,
         24,
         false,
         {{0, 0, 0, 255}, {77, 77, 77, 255}}},
        {"grey_alpha", File(Header(1, 1, 8, 4), {}, {0, 90, 60}), 1, 32, true, {{90, 90, 90, 60}}},
        // One bit a pixel, eight pixels in the byte 0b10100000.
        {"grey_one_bit",
         File(Header(3, 1, 1, 0), {}, {0, 0xA0}),
         3,
         24,
         false,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"palette",
         File(Header(3, 1, 8, 3), {palette}, {0, 2, 1, 0}),
         3,
         24,
         false,
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}},
        // A transparency chunk gives alpha: per palette entry, missing entries are opaque.
        {"palette_transparency",
         File(Header(3, 1, 8, 3), {palette, {"tRNS", {0, 128}}}, {0, 0, 1, 2}),
         3,
         32,
         true,
         {{0, 0, 255, 0}, {0, 255, 0, 128}, {255, 0, 0, 255}}},
        // ... or one colour of an RGB picture made clear.
        {"rgb_key_colour",
         File(Header(2, 1, 8, 2), {{"tRNS", {0, 1, 0, 2, 0, 3}}}, {0, 1, 2, 3, 1, 2, 4}),
         2,
         32,
         true,
         {{3, 2, 1, 0}, {4, 2, 1, 255}}},
        {"grey_key_colour",
         File(Header(2, 1, 8, 0), {{"tRNS", {0, 5}}}, {0, 5, 6}),
         2,
         32,
         true,
         {{5, 5, 5, 0}, {6, 6, 6, 255}}},
        // A transparency chunk after the image data does not count.
        {"late_transparency",
         [] {
             // The key colour added below is exactly this pixel's colour, 1, 2, 3 as 16-bit
             // samples. A decoder that honoured the late chunk would give 32 bits and alpha 0, so
             // the case cannot pass by accident.
             std::vector<uint8_t> f = File(Header(1, 1, 8, 2), {}, {0, 1, 2, 3});
             // The end chunk is 12 bytes: length, type and checksum of four bytes each, with no
             // data. It is lifted off and put back after the new chunk.
             std::vector<uint8_t> end(f.end() - 12, f.end());
             f.resize(f.size() - 12);
             png_fixture::PutChunk(f, {"tRNS", {0, 1, 0, 2, 0, 3}});
             f.insert(f.end(), end.begin(), end.end());
             return f;
         }(),
         1,
         24,
         false,
         {{3, 2, 1, 255}}},
        // An ancillary chunk with a wrong checksum is skipped, not fatal.
        {"damaged_text_chunk",
         [&] {
             std::vector<uint8_t> f = File(Header(1, 1, 8, 2), {text}, {0, 1, 2, 3});
             // Index 43: 8 bytes of signature, 25 of header chunk (4 length, 4 type, 13 data, 4
             // checksum), 8 of this chunk's length and type, then its third data byte. The stored
             // checksum stays as it was and no longer matches.
             f[8 + 25 + 8 + 2] ^= 0xFF;  // the text chunk's last data byte
             return f;
         }(),
         1,
         24,
         false,
         {{3, 2, 1, 255}}},
        // A file that stops after its image data still holds the whole picture.
        {"no_end_chunk",
         [] {
             std::vector<uint8_t> f = File(Header(1, 1, 8, 2), {}, {0, 1, 2, 3});
             f.resize(f.size() - 12);
             return f;
         }(),
         1,
         24,
         false,
         {{3, 2, 1, 255}}},
        {"cut_in_the_end_chunk",
         [] {
             std::vector<uint8_t> f = File(Header(1, 1, 8, 2), {}, {0, 1, 2, 3});
             // Leaves seven bytes of the end chunk: its length and three of the four letters of
             // its type.
             f.resize(f.size() - 5);
             return f;
         }(),
         1,
         24,
         false,
         {{3, 2, 1, 255}}},
        // Interlaced: of two pixels in a row, the first comes in the first pass, the second in
        // the sixth; the passes between are empty.
        {"interlaced",
         [] {
             Chunk header = Header(2, 1, 8, 2);
             // Byte 12 is the last of the header's data, the interlace method; 1 selects the
             // seven-pass scheme. It must be set before File runs, since the checksum is computed
             // there.
             header.data[12] = 1;
             // Each pass that holds pixels has rows of its own with their own filter bytes, hence
             // two groups of four bytes for a picture one row high.
             return File(header, {}, {0, 1, 2, 3, 0, 4, 5, 6});
         }(),
         2,
         24,
         false,
         {{3, 2, 1, 255}, {6, 5, 4, 255}}},
        // Rows filtered with "sub": each byte adds the one a pixel to its left.
        {"sub_filter",
         File(Header(2, 1, 8, 2), {}, {1, 10, 20, 30, 5, 5, 5}),
         2,
         24,
         false,
         {{30, 20, 10, 255}, {35, 25, 15, 255}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, PngDecodeTable, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& row) {
                             return std::string(row.param.name);
                         });

struct DamageCase {
    const char* name;
    std::vector<uint8_t> file;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class PngDamageTable : public testing::TestWithParam<DamageCase> {};

TEST_P(PngDamageTable, FailsAndLeavesTheImageEmpty) {
    CImage image;
    // The image starts out filled, so the IsNull check below shows that a failed decode clears it
    // and does not merely leave it untouched.
    image.Create(2, 2, 24, false);
    EXPECT_FALSE(platform::image::DecodePng(GetParam().file, image));
    EXPECT_TRUE(image.IsNull());
}

std::vector<DamageCase> DamageCases() {
    // The sound file that the cuts and flips start from: two rows of 1 filter byte and 4 pixels of
    // 3 bytes, 26 bytes in all.
    const std::vector<uint8_t> good = File(Header(4, 2, 8, 2), {}, std::vector<uint8_t>(26, 0));
    // Keeps the first `size` bytes; `size` must not exceed the length of the good file. cut(20),
    // for example, ends after the signature, the header chunk's length and type, and the width.
    auto cut = [&](size_t size) {
        return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Changes one bit and leaves the stored checksums alone. At 8 + 8 + 13 it hits the first byte
    // of the header's own checksum, at idat + 20 a byte inside the image data.
    auto flip = [&](size_t at) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x40;
        return f;
    };
    const size_t idat = 8 + 25;  // where the image data chunk starts
    // A complete bitmap of one 24-bit pixel: 14 bytes of file header, 40 of info header and one
    // padded row of 4. It is refused because it is not a PNG, not because it is damaged.
    std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0, 0, 0, 0,
                                0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 1,  2, 3, 0};
    return {
        {"empty", {}},
        {"noise", std::vector<uint8_t>(100, 0x42)},
        {"signature_only", cut(8)},
        {"cut_in_the_header", cut(20)},
        {"cut_in_the_image_data", cut(idat + 20)},
        {"header_checksum", flip(8 + 8 + 13)},
        {"image_data_checksum", flip(idat + 20)},
        // Two rows of 13 bytes are due; one comes.
        {"too_little_image_data", File(Header(4, 2, 8, 2), {}, std::vector<uint8_t>(13, 0))},
        {"no_image_data",
         [] {
             // Put together by hand because File always writes an image data chunk.
             std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             png_fixture::PutChunk(f, Header(1, 1, 8, 2));
             png_fixture::PutChunk(f, {"IEND", {}});
             return f;
         }()},
        {"header_not_first",
         [] {
             std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             png_fixture::PutChunk(f, {"tEXt", {'a', 0, 'b'}});
             png_fixture::PutChunk(f, Header(1, 1, 8, 2));
             // The image data fits the header, so the order of the chunks is the only thing wrong
             // with this file.
             png_fixture::PutChunk(f, {"IDAT", png_fixture::Deflate({0, 1, 2, 3})});
             png_fixture::PutChunk(f, {"IEND", {}});
             return f;
         }()},
        {"zero_width", File(Header(0, 1, 8, 2), {}, {0})},
        {"bad_colour_type", File(Header(1, 1, 8, 5), {}, {0, 1, 2, 3})},
        {"palette_missing", File(Header(1, 1, 8, 3), {}, {0, 0})},
        // The checksums are right but the deflate data is not.
        {"bad_compressed_data",
         [] {
             std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             png_fixture::PutChunk(f, Header(1, 1, 8, 2));
             // 0x78, 0x01 is a proper zlib header. The next byte, 0xFF, opens a block of the
             // reserved type 3, which inflating must reject.
             png_fixture::PutChunk(f, {"IDAT", {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
             png_fixture::PutChunk(f, {"IEND", {}});
             return f;
         }()},
        // Too large for an image: refused before anything is allocated for the pixels.
        {"huge", File(Header(0x7FFFFFFF, 0x7FFFFFFF, 8, 2), {}, {0, 1, 2, 3})},
        {"a_bitmap", bmp},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, PngDamageTable, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& row) {
                             return std::string(row.param.name);
                         });

// Builds an image of one row. The fourth byte is written at 24 bits too, so that a case can plant
// a stray alpha value there and show that the encoder ignores it.
CImage Picture(int32_t bits, bool alpha, std::vector<Px> row) {
    CImage image;
    image.Create(static_cast<int32_t>(row.size()), 1, bits, alpha);
    for (size_t x = 0; x < row.size(); ++x) {
        uint8_t* p = image.GetPixelAddress(static_cast<int32_t>(x), 0);
        p[0] = row[x].b;
        p[1] = row[x].g;
        p[2] = row[x].r;
        p[3] = row[x].a;
    }
    return image;
}

// One row of the encoding table. The length of `decoded` is also the width expected of the picture
// that comes back.
struct EncodeCase {
    const char* name;
    CImage image;
    bool premultiplied;
    int32_t bits;  // of the picture decoded again
    std::vector<Px> decoded;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PngEncodeTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(PngEncodeTable, DecodesBackToWhatWasMeant) {
    const EncodeCase& c = GetParam();
    // Leftover bytes in the output: an encoder that appended instead of replacing would put them
    // before the signature, and decoding would fail.
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(platform::image::EncodePng(c.image, c.premultiplied, bytes));
    CImage back;
    ASSERT_TRUE(platform::image::DecodePng(bytes, back));
    EXPECT_EQ(back.GetBPP(), c.bits);
    // Holds for this table because its 32-bit results are exactly the ones that keep alpha.
    EXPECT_EQ(back.HasAlpha(), c.bits == 32);
    ASSERT_EQ(back.GetWidth(), static_cast<int32_t>(c.decoded.size()));
    for (size_t x = 0; x < c.decoded.size(); ++x) {
        EXPECT_EQ(At(back, static_cast<int32_t>(x), 0), c.decoded[x]) << "pixel " << x;
    }
}

// In "premultiplied", each colour becomes colour * 255 / alpha. With alpha 128, 25, 50 and 100
// give 49.8, 99.6 and 199.2, so 50, 100 and 199. With alpha 100, 1 gives 2.55, so 3, while 200
// would give 510 and is held to 255.
INSTANTIATE_TEST_SUITE_P(
    Images, PngEncodeTable,
    testing::Values(
        // The alpha byte of a 24-bit picture is not written.
        EncodeCase{"rgb",
                   Picture(24, false, {{1, 2, 3, 0}, {250, 128, 0, 7}}),
                   false,
                   24,
                   {{1, 2, 3, 255}, {250, 128, 0, 255}}},
        // 32 bits without the alpha flag is an opaque picture as well.
        EncodeCase{"bgrx", Picture(32, false, {{9, 8, 7, 3}}), false, 24, {{9, 8, 7, 255}}},
        EncodeCase{"straight_alpha",
                   Picture(32, true, {{50, 100, 200, 128}, {3, 2, 1, 0}}),
                   false,
                   32,
                   {{50, 100, 200, 128}, {3, 2, 1, 0}}},
        // Premultiplied colours are divided by alpha, rounded; clear pixels become black.
        EncodeCase{"premultiplied",
                   Picture(32, true,
                           {{25, 50, 100, 128}, {3, 2, 1, 0}, {255, 10, 0, 255}, {200, 1, 0, 100}}),
                   true,
                   32,
                   {{50, 100, 199, 128}, {0, 0, 0, 0}, {255, 10, 0, 255}, {255, 3, 0, 100}}}),
    [](const testing::TestParamInfo<EncodeCase>& row) { return std::string(row.param.name); });

TEST(PngEncoding, AnEmptyImageGivesNothing) {
    // Filled beforehand, so that the check for emptiness shows a refused encode clears its output.
    std::vector<uint8_t> bytes = {1, 2, 3};
    EXPECT_FALSE(platform::image::EncodePng(CImage{}, false, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(platform::image::SavePng(CImage{}, false, L"unused.png"));
}

TEST(PngEncoding, APictureOfManyRowsSurvivesTheRoundTrip) {
    CImage image;
    ASSERT_TRUE(image.Create(300, 200, 32, true));
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            uint8_t* p = image.GetPixelAddress(x, y);
            // The casts wrap at 256, which also yields clear pixels with colour: x 249, y 7 has
            // alpha 0 over blue 249, green 7, red 254. Encoded as straight alpha, those colours
            // must survive.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(x + y);
        }
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::image::EncodePng(image, false, bytes));
    CImage back;
    ASSERT_TRUE(platform::image::DecodePng(bytes, back));
    ASSERT_EQ(back.GetHeight(), 200);
    // Samples 29 rows by 100 columns, which covers the whole picture without comparing all 60,000
    // pixels. Pixel 249, 7 is among them.
    for (int32_t y = 0; y < 200; y += 7) {
        for (int32_t x = 0; x < 300; x += 3) {
            ASSERT_EQ(At(back, x, y), At(image, x, y)) << x << "," << y;
        }
    }
}

// Pictures are decoded on worker threads as well as on the user-interface thread.
TEST(PngDecoding, WorksOnSeveralThreadsAtOnce) {
    const std::vector<uint8_t> file = File(Header(2, 1, 8, 6), {}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // One counter for each thread. The vector is not resized while they run and each thread
    // touches only its own element, so no lock is needed.
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < good.size(); ++t) {
        // `t` is captured by value because the loop changes it while threads are starting. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                CImage image;
                // Adds 1 for a decode that succeeds with the right second pixel, file bytes 5, 6,
                // 7, 8 as RGBA. Counting keeps the assertions on the main thread.
                good[t] +=
                    platform::image::DecodePng(file, image) && At(image, 1, 0) == Px{7, 6, 5, 8};
            }
        });
    }
    // Joining comes before the counters are read, and before the vector of threads is destroyed:
    // destroying a joinable std::thread ends the program.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(good, std::vector<int>(4, 20));
}

// A wide name as the file system takes it: UTF-16 on Windows, UTF-8 bytes elsewhere.
std::filesystem::path SystemPath(const std::wstring& name) {
#ifdef _WIN32
    return std::filesystem::path(name);
#else
    // This has to give the same name that SavePng opens, or the test would look for the saved file
    // somewhere else.
    return std::filesystem::path(WideToUtf8(name));
#endif
}

TEST(PngSaving, WritesTheEncodedBytesUnderAWideName) {
    const std::wstring name =
        std::filesystem::temp_directory_path().wstring() + L"/brisel-\u56fe\u7247.png";
    const std::filesystem::path path = SystemPath(name);
    // Removes what an earlier run may have left, so the bytes read below come from this save.
    std::filesystem::remove(path);
    const CImage image = Picture(32, true, {{1, 2, 3, 4}});
    ASSERT_TRUE(platform::image::SavePng(image, false, name));
    // Binary mode matters on Windows, where text mode would turn the \r\n inside the PNG signature
    // into \n.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // Closed before the file is removed, since Windows does not normally delete a file that is
    // open.
    in.close();
    // Encoding a second time and comparing assumes the encoder gives the same bytes for the same
    // image.
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(platform::image::EncodePng(image, false, encoded));
    EXPECT_EQ(saved, encoded);
    std::filesystem::remove(path);
    // The folder does not exist, and the save is expected to fail rather than create it.
    EXPECT_FALSE(platform::image::SavePng(image, false, name + L"/no-such-folder/x.png"));
}

// Windows bitmaps: only uncompressed 24 and 32 bits, never with alpha.
std::vector<uint8_t> Bitmap(bool fileHeader, int32_t height, uint16_t bits,
                            const std::vector<uint8_t>& pixels) {
    // The 40-byte info header, starting with its own size and a width fixed at 1. Callers pad each
    // pixel row to a multiple of 4 bytes themselves.
    std::vector<uint8_t> info = {40, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Little-endian, low byte first. Going through uint32_t keeps the two's complement of a
        // negative height: -2 becomes FE FF FF FF, which marks rows stored top to bottom.
        info.push_back(static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i)));
    }
    // One plane, then the depth. Only the low byte of `bits` is written, so it must stay below
    // 256.
    info.insert(info.end(), {1, 0, static_cast<uint8_t>(bits), 0});
    // The zeros that fill the rest include the compression field, where 0 means uncompressed.
    info.resize(40, 0);
    std::vector<uint8_t> file;
    if (fileHeader) {
        // The 14-byte file header. Its size field stays 0; the 54 is where the pixels start, 14 +
        // 40.
        file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    }
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

TEST(BitmapDecoding, RowOrderDepthAndTheFourthByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t bits;
        // The rows as seen on screen, not as stored: with a positive height the first stored row,
        // 1, 2, 3, is the bottom one.
        Px top, bottom;
    };
    const Case cases[] = {
        {"bottom_up_24",
         Bitmap(true, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0}),
         24,
         {4, 5, 6, 255},
         {1, 2, 3, 255}},
        {"top_down_24_without_file_header",
         Bitmap(false, -2, 24, {1, 2, 3, 0, 4, 5, 6, 0}),
         24,
         {1, 2, 3, 255},
         {4, 5, 6, 255}},
        // The fourth byte of a 32-bit bitmap is kept, but the image has no alpha.
        {"bottom_up_32",
         Bitmap(true, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8}),
         32,
         {5, 6, 7, 8},
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_TRUE(platform::image::DecodeBmp(c.file, image)) << c.name;
        EXPECT_EQ(image.GetBPP(), c.bits) << c.name;
        EXPECT_FALSE(image.HasAlpha()) << c.name;
        EXPECT_EQ(At(image, 0, 0), c.top) << c.name;
        EXPECT_EQ(At(image, 0, 1), c.bottom) << c.name;
    }
}

TEST(BitmapDecoding, OtherFormsAndShortDataAreRefused) {
    // The same file as "bottom_up_24" above, which decodes. Nearly all cases below differ from it
    // in one respect, so a refusal points to that change.
    const std::vector<uint8_t> good = Bitmap(true, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0});
    // Overwrites one byte, the low byte of a little-endian field. Offsets written as 14 + n are n
    // bytes into the info header: 4 width, 12 planes, 14 depth, 16 compression. Offset 10 is the
    // start of the pixels, and 200 lies past the file's 62 bytes.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"one_row_short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header_only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"run_lengths", with(14 + 16, 1)},
        {"bit_fields", with(14 + 16, 3)},
        {"eight_bits", with(14 + 14, 8)},
        {"two_planes", with(14 + 12, 2)},
        {"zero_width", with(14 + 4, 0)},
        {"pixels_past_the_end", with(10, 200)},
        {"png_bytes", File(Header(1, 1, 8, 2), {}, {0, 1, 2, 3})},
    };
    for (const auto& [name, file] : cases) {
        CImage image;
        // Starts filled, so that IsNull shows the failed decode emptied it.
        image.Create(1, 1, 24, false);
        EXPECT_FALSE(platform::image::DecodeBmp(file, image)) << name;
        EXPECT_TRUE(image.IsNull()) << name;
    }
}

}  // namespace
