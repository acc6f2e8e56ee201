#pragma once
// Icon images: decoding PNG and JPEG to RGBA, writing PNG, and Lanczos scaling. Pure functions
// on memory and files; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::overview {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

// The image in `bytes` (PNG, JPEG and the other formats stb reads), or nothing.
std::optional<RgbaImage> decode_image(std::string_view bytes);
// The image in a file, or nothing when it cannot be read or decoded.
std::optional<RgbaImage> load_image(const std::filesystem::path& file);
// The image's size from its header alone, or nothing.
std::optional<std::pair<int, int>> image_size(std::string_view bytes);

// The PNG encoding of an image (empty on failure).
std::string encode_png(const RgbaImage& image);

// Scales with a Lanczos filter (three lobes), on premultiplied alpha.
RgbaImage resize_lanczos(const RgbaImage& image, int width, int height);

// What the overview draws: the file as RGBA, scaled to size by size, or nothing.
std::optional<RgbaImage> load_icon(const std::filesystem::path& file, int size = 22);

}  // namespace varnel::overview
