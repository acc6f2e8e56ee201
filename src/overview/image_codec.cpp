#include "overview/image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>

// The one place where stb's implementations are compiled.
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace varnel::overview {

namespace {

// Images beyond this side are never decoded (icons are tiny; this bounds memory).
constexpr int kMaxSide = 4096;

double sinc(double x) {
    if (x == 0) return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) {
    if (x <= -3 || x >= 3) return 0;
    return sinc(x) * sinc(x / 3);
}

// One-dimensional resampling of `count` lines; in and out are premultiplied floats, 4 per pixel.
void resample(const std::vector<float>& in, std::vector<float>& out, int in_size, int out_size,
              int lines, bool horizontal, int in_w, int out_w) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3 * filter_scale;
    for (int o = 0; o < out_size; ++o) {
        const double center = (o + 0.5) * scale;
        const int left = std::max(0, static_cast<int>(std::floor(center - support)));
        const int right = std::min(in_size, static_cast<int>(std::ceil(center + support)));
        std::vector<double> weights;
        double total = 0;
        for (int i = left; i < right; ++i) {
            const double w = lanczos3((i + 0.5 - center) / filter_scale);
            weights.push_back(w);
            total += w;
        }
        if (total == 0) total = 1;
        for (int line = 0; line < lines; ++line) {
            double acc[4] = {0, 0, 0, 0};
            for (int i = left; i < right; ++i) {
                const double w = weights[static_cast<std::size_t>(i - left)] / total;
                const std::size_t at = horizontal ? (static_cast<std::size_t>(line) * in_w + i) * 4
                                                  : (static_cast<std::size_t>(i) * in_w + line) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w * in[at + c];
            }
            const std::size_t to = horizontal ? (static_cast<std::size_t>(line) * out_w + o) * 4
                                              : (static_cast<std::size_t>(o) * out_w + line) * 4;
            for (int c = 0; c < 4; ++c) out[to + c] = static_cast<float>(acc[c]);
        }
    }
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

std::optional<std::pair<int, int>> image_size(std::string_view bytes) {
    int w = 0, h = 0, n = 0;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                               static_cast<int>(bytes.size()), &w, &h, &n)) {
        return std::nullopt;
    }
    return std::make_pair(w, h);
}

std::optional<RgbaImage> decode_image(std::string_view bytes) {
    const auto size = image_size(bytes);
    if (!size || size->first <= 0 || size->second <= 0 || size->first > kMaxSide ||
        size->second > kMaxSide) {
        return std::nullopt;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) return std::nullopt;
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return image;
}

std::optional<RgbaImage> load_image(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Icons are small; refuse to slurp anything large.
    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > (8u << 20)) return std::nullopt;
    }
    return decode_image(bytes);
}

std::string encode_png(const RgbaImage& image) {
    std::string out;
    if (image.width <= 0 || image.height <= 0) return out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    return out;
}

RgbaImage resize_lanczos(const RgbaImage& image, int width, int height) {
    const int sw = image.width;
    const int sh = image.height;
    std::vector<float> src(static_cast<std::size_t>(sw) * sh * 4);
    for (std::size_t i = 0; i < src.size(); i += 4) {
        const float a = image.pixels[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) src[i + c] = image.pixels[i + c] * a;
        src[i + 3] = image.pixels[i + 3];
    }
    std::vector<float> mid(static_cast<std::size_t>(width) * sh * 4);
    resample(src, mid, sw, width, sh, true, sw, width);
    std::vector<float> dst(static_cast<std::size_t>(width) * height * 4);
    resample(mid, dst, sh, height, width, false, width, width);
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(dst.size());
    for (std::size_t i = 0; i < dst.size(); i += 4) {
        const double alpha = std::clamp<double>(dst[i + 3], 0, 255);
        const double a = alpha / 255.0;
        for (int c = 0; c < 3; ++c) out.pixels[i + c] = a > 0 ? to_byte(dst[i + c] / a) : 0;
        out.pixels[i + 3] = to_byte(alpha);
    }
    return out;
}

std::optional<RgbaImage> load_icon(const std::filesystem::path& file, int size) {
    auto image = load_image(file);
    if (!image) return std::nullopt;
    return resize_lanczos(*image, size, size);
}

}  // namespace varnel::overview
