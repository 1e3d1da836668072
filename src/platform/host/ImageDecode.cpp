#include "platform/host/ImageDecode.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// After <cstddef> and <cstdio>: jpeglib.h takes size_t and FILE from its includer.
// clang-format off
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include "platform/host/SharedLibrary.h"

namespace kb {
namespace {

// libpng and libjpeg: on the desktop opened when a picture is first decoded
// or written (the start shows none), on phones linked in.
// clang-format off
#define KB_PNG_FUNCTIONS(X) \
    X(png_, image_begin_read_from_memory) X(png_, image_finish_read) X(png_, image_write_to_file) X(png_, image_free)
#define KB_JPEG_FUNCTIONS(X) \
    X(jpeg_, std_error) X(jpeg_, CreateDecompress) X(jpeg_, mem_src) X(jpeg_, read_header) \
    X(jpeg_, start_decompress) X(jpeg_, read_scanlines) X(jpeg_, finish_decompress) X(jpeg_, destroy_decompress)
// clang-format on

struct PngApi {
    KB_PNG_FUNCTIONS(KB_FUNCTION_SLOT)
    std::string error;  ///< why there is no libpng
};

struct JpegApi {
    KB_JPEG_FUNCTIONS(KB_FUNCTION_SLOT)
    std::string error;  ///< why there is no libjpeg
};

const PngApi& libpng() {
    static const PngApi loaded = loadFunctions<PngApi>(
        {"libpng16.so.16"}, [](PngApi& api, [[maybe_unused]] void* library) { KB_PNG_FUNCTIONS(KB_FUNCTION_LOAD) });
    return loaded;
}

const JpegApi& libjpeg() {
    static const JpegApi loaded = loadFunctions<JpegApi>(
        {"libjpeg.so.62"}, [](JpegApi& api, [[maybe_unused]] void* library) { KB_JPEG_FUNCTIONS(KB_FUNCTION_LOAD) });
    return loaded;
}

/// The whole PNG as RGBA8, or nullptr when it does not decode to the size
/// its header declared.
std::shared_ptr<Image> decodePng(const std::string& bytes, const PictureHeader& header) {
    const PngApi& api = libpng();
    if (!api.error.empty()) return nullptr;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    std::shared_ptr<Image> image;
    if (api.image_begin_read_from_memory(&png, bytes.data(), bytes.size()) &&
        png.width == static_cast<uint32_t>(header.width) && png.height == static_cast<uint32_t>(header.height)) {
        png.format = PNG_FORMAT_RGBA;
        image = std::make_shared<Image>();
        image->width = header.width;
        image->height = header.height;
        image->rgba.resize(PNG_IMAGE_SIZE(png));
        if (!api.image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) image = nullptr;
    }
    api.image_free(&png);  // nothing to free once read, or after a failure
    return image;
}

/// libjpeg reports a fault by calling error_exit, which must not return:
/// it jumps back into decodeJpeg. Its warnings (a file cut short is one,
/// decoded with the rest grey) are not printed.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

/// Adobe's CMYK (and YCCK, which libjpeg turns into it) is stored inverted:
/// 255 is no ink.
void cmykToRgba(std::vector<uint8_t>& pixels) {
    for (size_t at = 0; at + 4 <= pixels.size(); at += 4) {
        const unsigned k = pixels[at + 3];
        for (size_t c = 0; c < 3; ++c) pixels[at + c] = static_cast<uint8_t>((pixels[at + c] * k + 127) / 255);
        pixels[at + 3] = 255;
    }
}

/// Every line of the JPEG as RGBA8, or nullptr when it does not decode to
/// the size its header declared.
std::shared_ptr<Image> decodeJpeg(const std::string& bytes, const PictureHeader& header) {
    const JpegApi& api = libjpeg();
    if (!api.error.empty()) return nullptr;
    // Everything with a destructor lives outside the jump's reach.
    jpeg_decompress_struct info{};
    JpegError error{};
    auto image = std::make_shared<Image>();
    if (setjmp(error.jump)) {
        api.destroy_decompress(&info);
        return nullptr;
    }
    info.err = api.std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.output_message = jpegQuiet;
    api.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    api.mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (api.read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width != static_cast<JDIMENSION>(header.width) ||
        info.image_height != static_cast<JDIMENSION>(header.height)) {
        api.destroy_decompress(&info);
        return nullptr;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    info.scale_num = info.scale_denom = 1;
    api.start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4) {
        api.destroy_decompress(&info);
        return nullptr;
    }
    image->width = header.width;
    image->height = header.height;
    const size_t row = static_cast<size_t>(header.width) * 4;
    image->rgba.resize(row * static_cast<size_t>(header.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = image->rgba.data() + row * info.output_scanline;
        api.read_scanlines(&info, &line, 1);
    }
    api.finish_decompress(&info);
    api.destroy_decompress(&info);
    if (cmyk) cmykToRgba(image->rgba);
    return image;
}

}  // namespace

std::shared_ptr<Image> decodeImageBytes(const std::string& bytes, const PictureLimits& limits) {
    const std::optional<PictureHeader> header = readPictureHeader(bytes);
    if (!header || header->width > limits.maxSide || header->height > limits.maxSide ||
        int64_t{header->width} * header->height > limits.maxPixels)
        return nullptr;
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    // The decoder of the kind the header names, never a guess from the rest.
    return header->kind == PictureKind::Png ? decodePng(bytes, *header) : decodeJpeg(bytes, *header);
}

bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride, std::string* error) {
    const PngApi& api = libpng();
    if (!api.error.empty()) {
        if (error) *error = "cannot write " + path + ": " + api.error;
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<uint32_t>(width);
    png.height = static_cast<uint32_t>(height);
    png.format = PNG_FORMAT_RGBA;
    if (api.image_write_to_file(&png, path.c_str(), 0, rgba, static_cast<png_int_32>(stride), nullptr)) return true;
    if (error) *error = "cannot write " + path + ": " + png.message;
    api.image_free(&png);
    return false;
}

}  // namespace kb
