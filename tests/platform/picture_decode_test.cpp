// Pictures from the network: only PNG and JPEG, told by their first bytes,
// and only as large as the header allows, read before a pixel is decoded.
// The hostile files are a few bytes each and declare huge pictures.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h takes size_t and FILE from its includer.
// clang-format off
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include "platform/host/ImageDecode.h"
#include "support/http_server.h"

namespace kb {
namespace {

// Builds picture files as byte strings and checks what readPictureHeader and decodeImageBytes make
// of them. Hand-written headers from the byte-order helpers serve the tests of recognition and
// refusal, where no pixel data is needed. Pictures made by real encoders serve the tests of
// limits, damage and colour, which compare the decoded size and the RGBA bytes. Each test but the
// refusal one walks a table of named or sized cases, and a null image is the expected answer for a
// refused picture.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// The low half goes first, and each half is itself low byte first: 60000 is 0xEA60 and becomes 60
// EA 00 00.
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

/// A PNG signature and IHDR declaring w x h, 1-bit grey, then a stub IDAT and IEND.
std::string pngDeclaring(uint32_t w, uint32_t h) {
    // Pieces holding zero bytes are given an explicit length, since a plain literal would end at
    // its first zero. The checksums after IHDR and IDAT are written as 0, so a reader of the
    // declared size cannot insist on a matching one. The whole file is 59 bytes whatever it
    // declares.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x01\0\0\0\0", 5) + be32(0) + be32(2) + "IDAT" + std::string("\x78\x9c", 2) + be32(0) +
           be32(0) + "IEND" + be32(0xae426082);
}

/// A JPEG with `before` ahead of a baseline frame header declaring w x h.
std::string jpegDeclaring(unsigned w, unsigned h, const std::string& before = "") {
    // The frame length 11 counts itself (2), the precision (1), the height and width (2 each), the
    // component count (1) and one component (3). JPEG stores the height before the width, the
    // reverse of the parameters here. Both are cut to 16 bits, so 65535 is the largest side that
    // can be declared.
    return std::string("\xff\xd8", 2) + before + std::string("\xff\xc0", 2) + be16(11) + "\x08" + be16(h) + be16(w) +
           std::string("\x01\x01\x11\x00", 4) + std::string("\xff\xd9", 2);
}

/// A JPEG APP0 segment of `n` payload bytes.
std::string app0(size_t n) {
    // The length field counts its own two bytes, hence n + 2: 5000 payload bytes are declared as
    // 5002. Payloads over 65533 bytes would not fit the field.
    return std::string("\xff\xe0", 2) + be16(static_cast<unsigned>(n + 2)) + std::string(n, 'x');
}

std::string gif65535() { return "GIF89a" + le16(65535) + le16(65535) + std::string("\0\0\0;", 4); }
std::string bmp60000() {
    // The sizes have to agree with each other: a 14-byte file header and a 40-byte info header put
    // the pixels at 54, and the 100 bytes of them make 154.
    return "BM" + le32(154) + le32(0) + le32(54) + le32(40) + le32(60000) + le32(60000) + le16(1) + le16(24) +
           std::string(24, '\0') + std::string(100, '\0');
}
const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\"><rect width=\"30000\" "
    "height=\"30000\"/></svg>";
const char* kXpm = "/* XPM */\nstatic char*x[]={\"30000 30000 1 1\",\"a c #ff0000\",\"a\"};";

TEST(PictureHeader, TellsPngAndJpegByTheirFirstBytesAndNothingElse) {
    struct Case {
        const char* name;
        std::string bytes;
        bool known;
        PictureKind kind;
        int w, h;
    };
    // Unequal sides such as 300 x 200 and 9 x 7 show up a swap of width and height. The two 0xff
    // bytes after the APP0 segment are fill, which JPEG allows ahead of a marker. The progressive
    // case stops after 8 of its frame's 11 bytes and still counts, as the size is already there.
    // The cut PNG ends after its width at byte 20, and the cut JPEG in the middle of its height. A
    // JPEG height of 0 means that it is given after the scan, so the header alone cannot tell it.
    const Case cases[] = {
        {"png", pngDeclaring(60000, 60000), true, PictureKind::Png, 60000, 60000},
        {"jpeg", jpegDeclaring(20000, 20000), true, PictureKind::Jpeg, 20000, 20000},
        {"jpegAfterOtherSegments", jpegDeclaring(300, 200, app0(5000) + std::string("\xff\xff", 2)), true,
         PictureKind::Jpeg, 300, 200},
        {"progressiveJpeg", std::string("\xff\xd8\xff\xc2", 4) + be16(11) + "\x08" + be16(7) + be16(9) + "\x01", true,
         PictureKind::Jpeg, 9, 7},
        {"pngZeroWide", pngDeclaring(0, 5), false, {}, 0, 0},
        {"pngCutOff", pngDeclaring(10, 10).substr(0, 20), false, {}, 0, 0},
        {"pngChunkNotIhdr",
         std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "tEXt" + be32(1) + be32(1),
         false,
         {},
         0,
         0},
        {"jpegHeightLater", jpegDeclaring(100, 0), false, {}, 0, 0},
        {"jpegScanBeforeFrame", std::string("\xff\xd8\xff\xda", 4) + be16(8) + std::string(6, '\0'), false, {}, 0, 0},
        {"jpegSegmentPastTheEnd", std::string("\xff\xd8", 2) + std::string("\xff\xe0\xff\xff", 4), false, {}, 0, 0},
        {"jpegCutInFrame", jpegDeclaring(10, 10).substr(0, 8), false, {}, 0, 0},
        {"gif", gif65535(), false, {}, 0, 0},
        {"bmp", bmp60000(), false, {}, 0, 0},
        {"svg", kSvg, false, {}, 0, 0},
        {"xpm", kXpm, false, {}, 0, 0},
        {"html", "<html>not found</html>", false, {}, 0, 0},
        {"empty", "", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto header = readPictureHeader(c.bytes);
        ASSERT_EQ(header.has_value(), c.known) << c.name;
        // Refused cases end here, so the kind and sides in their table rows are only placeholders.
        if (!header) continue;
        EXPECT_EQ(header->kind, c.kind) << c.name;
        EXPECT_EQ(header->width, c.w) << c.name;
        EXPECT_EQ(header->height, c.h) << c.name;
    }
}

TEST(PictureDecode, RefusesHugeDeclaredSizesAndOtherFormatsBeforeDecoding) {
    // Each of these once made the image library allocate gigabytes or crash.
    for (const std::string& bytes : {pngDeclaring(60000, 60000), jpegDeclaring(20000, 20000), gif65535(), bmp60000(),
                                     std::string(kSvg), std::string(kXpm)})
        EXPECT_EQ(decodeImageBytes(bytes), nullptr) << bytes.substr(0, 12);
    // Real pictures of other formats are refused as well, however small.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    std::vector<char> buffer(4096);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The last argument 0 keeps the stream open, because its position is still needed to learn how
    // many of the 4096 bytes were written.
    ASSERT_EQ(SDL_SaveBMP_RW(s, rw, 0), 0);
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    EXPECT_EQ(decodeImageBytes(std::string(buffer.data(), static_cast<size_t>(size))), nullptr);
}

TEST(PictureDecode, DecodesPngAndJpegUpToTheLimits) {
    struct Case {
        int w, h;
        bool jpeg;
        bool decodes;
    };
    const Case cases[] = {
        {2048, 1953, false, true},   // 3,999,744 pixels
        {1953, 2048, true, true},    //
        {2048, 1954, false, false},  // 4,001,792 pixels: over 4 megapixels
        {2049, 1, false, false},     // a side over 2048
        {1, 2049, true, false},      //
        {3, 2, true, true},
    };
    for (const Case& c : cases) {
        const std::string bytes = test::encodedPicture(c.w, c.h, 0x336699, c.jpeg);
        // A failed encoding must not pass for a refusal in the rows that expect null.
        ASSERT_FALSE(bytes.empty());
        auto image = decodeImageBytes(bytes);
        ASSERT_EQ(image != nullptr, c.decodes) << c.w << "x" << c.h << (c.jpeg ? " jpeg" : " png");
        if (!image) continue;
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        // Four bytes per pixel with no padding between rows. The cast comes first so that the
        // product is computed in size_t.
        EXPECT_EQ(image->rgba.size(), static_cast<size_t>(c.w) * c.h * 4);
    }
    // Tighter limits are kept to as well.
    EXPECT_EQ(decodeImageBytes(test::encodedPicture(30, 20, 0xff0000), PictureLimits{29, 1000}), nullptr);
    // A 30 x 20 picture has 600 pixels, so both limits are met exactly and must be inclusive. The
    // call before stays within 1000 pixels and fails on its side of 30 against 29 alone.
    EXPECT_NE(decodeImageBytes(test::encodedPicture(30, 20, 0xff0000), PictureLimits{30, 600}), nullptr);
}

/// Where `marker` first starts in `bytes`.
size_t offsetOf(const std::string& bytes, std::string_view marker) {
    const size_t at = bytes.find(marker);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The 0
    // returned after a failure keeps the callers' offsets inside the string.
    EXPECT_NE(at, std::string::npos) << "no " << marker;
    return at == std::string::npos ? 0 : at;
}

std::string scrambled(std::string bytes, size_t from, size_t count) {
    // XOR with a non-zero constant changes every byte it touches, so the damage cannot happen to
    // leave the data as it was. The range is clipped at the end of the string.
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}

TEST(PictureDecode, DamagedPicturesFailOrDecodeAtTheirDeclaredSize) {
    const std::string png = test::encodedPicture(64, 48, 0x336699);
    const std::string jpeg = test::encodedPicture(64, 48, 0x336699, true);
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    // This is where the chunk's name starts, four bytes after its length field. Adding 6 therefore
    // skips the name and the two-byte zlib header and lands in the compressed data.
    const size_t idat = offsetOf(png, "IDAT");
    const size_t scan = offsetOf(jpeg, "\xff\xda");
    const size_t tables = offsetOf(jpeg, "\xff\xc4");
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    // Byte 29 is the first of the IHDR checksum: 8 of signature, 4 of length, 4 of name and 13 of
    // content come before it. In the JPEG, tables + 4 skips the marker and the length, so the 24
    // bytes changed are the table's class byte, its 16 code counts and the 7 bytes after them.
    const Case cases[] = {
        {"pngCutBeforeItsData", png.substr(0, idat), false},
        {"pngCutInItsData", png.substr(0, idat + 8), false},
        {"pngDataScrambled", scrambled(png, idat + 6, 8), false},
        {"pngHeaderChecksumWrong", scrambled(png, 29, 1), false},
        {"jpegCutBeforeItsScan", jpeg.substr(0, scan), false},
        {"jpegHuffmanTablesScrambled", scrambled(jpeg, tables + 4, 24), false},
        // libjpeg decodes what is there and leaves the rest grey.
        {"jpegCutInItsScan", jpeg.substr(0, scan + (jpeg.size() - scan) / 2), true},
    };
    for (const Case& c : cases) {
        auto image = decodeImageBytes(c.bytes);
        ASSERT_EQ(image != nullptr, c.decodes) << c.name;
        if (!image) continue;
        EXPECT_EQ(image->width, 64) << c.name;
        EXPECT_EQ(image->height, 48) << c.name;
        EXPECT_EQ(image->rgba.size(), size_t{64} * 48 * 4) << c.name;
    }
}

/// A 16 x 8 JPEG of one colour of `channels` (1 grey, 3 RGB, 4 CMYK stored
/// inverted as Adobe's programs do: 255 is no ink).
std::string jpegOf(std::vector<uint8_t> channels, bool progressive = false) {
    const int w = 16, h = 8;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = static_cast<int>(channels.size());
    // Any count other than 1 or 3 is taken as CMYK, so callers must pass 1, 3 or 4 channels. The
    // colour space has to be set before jpeg_set_defaults, which derives the stored format from
    // it.
    info.in_color_space = channels.size() == 1 ? JCS_GRAYSCALE : channels.size() == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> line(static_cast<size_t>(w) * channels.size());
    // Repeats the one pixel along the row: {200, 100, 50} gives 200, 100, 50, 200 and so on for 48
    // bytes.
    for (size_t i = 0; i < line.size(); ++i) line[i] = channels[i % channels.size()];
    // jpeg_write_scanlines advances next_scanline, so the same row is written 8 times.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the encoder and sets out and size to their final values, so they are read
    // only after it. Destroying the encoder leaves the buffer to the caller, who copies it and
    // then frees it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

/// A 16 x 8 PNG of libpng's simplified `format`, every byte of it `value`.
std::string pngOf(png_uint_32 format, uint8_t value) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 16;
    png.height = 8;
    png.format = format;
    // PNG_IMAGE_SIZE works from the width, height and format, so those are set first. In a 16-bit
    // format both bytes of a sample are `value`: 200 gives 0xC8C8, which is 200/255 of full scale
    // in either byte order.
    const std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png), value);
    png_alloc_size_t size = 0;
    // With no memory given, this call only reports the size needed; the second one writes. The 0
    // after &size keeps 16-bit samples from being reduced to 8. An empty string stands for
    // failure, which the test checks for.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

TEST(PictureDecode, EveryKindOfPngAndJpegComesOutAsRgba) {
    struct Case {
        const char* name;
        std::string bytes;
        uint8_t rgba[4];
    };
    // Inverted CMYK becomes RGB by multiplying each ink by black over 255. For the orange, 255 *
    // 200 / 255 is 200, 128 * 200 / 255 is about 100, and 0 stays 0.
    const Case cases[] = {
        {"greyJpeg", jpegOf({100}), {100, 100, 100, 255}},
        {"progressiveGreyJpeg", jpegOf({100}, true), {100, 100, 100, 255}},
        {"progressiveRgbJpeg", jpegOf({200, 100, 50}, true), {200, 100, 50, 255}},
        {"cmykJpegOrange", jpegOf({255, 128, 0, 200}), {200, 100, 0, 255}},
        {"cmykJpegGrey", jpegOf({255, 255, 255, 128}), {128, 128, 128, 255}},
        {"cmykJpegCyan", jpegOf({0, 255, 255, 255}), {0, 255, 255, 255}},
        {"greyPng", pngOf(PNG_FORMAT_GRAY, 200), {200, 200, 200, 255}},
        {"greyAndAlphaPng", pngOf(PNG_FORMAT_GA, 200), {200, 200, 200, 200}},
        {"rgbPng", pngOf(PNG_FORMAT_RGB, 200), {200, 200, 200, 255}},
        // 16-bit linear light, shown in sRGB as on any screen: 200/255 of
        // the light is 228 in sRGB.
        {"linearGrey16BitPng", pngOf(PNG_FORMAT_LINEAR_Y, 200), {228, 228, 228, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const auto image = decodeImageBytes(c.bytes);
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_EQ(image->rgba.size(), size_t{16} * 8 * 4) << c.name;
        // Row 4, column 8 of the 16-wide picture: pixel 72, byte 288 of 512.
        const size_t middle = (4 * 16 + 8) * 4;
        // The tolerance of 4 leaves room for JPEG's lossy coding and for rounding in colour
        // conversion.
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(image->rgba[middle + k], c.rgba[k], 4) << c.name << " channel " << k;
    }
}

}  // namespace
}  // namespace kb
