// make_overview_icons FOLDER: draws the overview's icon folder (class, specialisation,
// profession and skill icons, 64 by 64 PNG) from the icon names the cell rules use. The images
// are our own: a tinted rounded tile per icon, a frame that tells the kind (class, skill or
// specialisation) and a short, distinct label. Run it again whenever the names change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <stb_easy_font.h>

#include "overview/cells.h"
#include "overview/image_codec.h"

namespace {

using varnel::overview::RgbaImage;

constexpr int kSize = 64;

struct Rgb {
    double r, g, b;
};

Rgb hue(double h, double s, double v) {
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60)
        r = c, g = x;
    else if (h < 120)
        r = x, g = c;
    else if (h < 180)
        g = c, b = x;
    else if (h < 240)
        g = x, b = c;
    else if (h < 300)
        r = x, b = c;
    else
        r = c, b = x;
    return {(r + m) * 255, (g + m) * 255, (b + m) * 255};
}

std::uint32_t fnv(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

void blend(RgbaImage& img, int x, int y, Rgb c, double alpha) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || alpha <= 0) return;
    std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
    const double a = std::min(alpha, 1.0);
    p[0] = static_cast<std::uint8_t>(p[0] * (1 - a) + c.r * a);
    p[1] = static_cast<std::uint8_t>(p[1] * (1 - a) + c.g * a);
    p[2] = static_cast<std::uint8_t>(p[2] * (1 - a) + c.b * a);
    p[3] = static_cast<std::uint8_t>(std::max<double>(p[3], a * 255));
}

// Coverage of a rounded square of the given inset and corner radius, sampled 4x4 per pixel.
double rounded(double px, double py, double inset, double radius) {
    double covered = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
            const double lo = inset + radius, hi = kSize - inset - radius;
            const double dx = std::max({lo - x, 0.0, x - hi});
            const double dy = std::max({lo - y, 0.0, y - hi});
            if (x >= inset && x <= kSize - inset && y >= inset && y <= kSize - inset &&
                dx * dx + dy * dy <= radius * radius) {
                covered += 1.0 / 16;
            }
        }
    }
    return covered;
}

void text(RgbaImage& img, const std::string& label, double scale, double cx, double cy,
          Rgb colour) {
    std::vector<char> buffer(64 * 1024);
    std::string copy = label;
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer.data(),
                                          static_cast<int>(buffer.size()));
    const double width = stb_easy_font_width(copy.data()) * scale;
    const double height = 7 * scale;
    const double ox = cx - width / 2, oy = cy - height / 2;
    const auto* v = reinterpret_cast<const float*>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        const float* quad = v + q * 16;  // four vertices of x, y, z, colour
        const double x0 = ox + quad[0] * scale, y0 = oy + quad[1] * scale;
        const double x1 = ox + quad[8] * scale, y1 = oy + quad[9] * scale;
        for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
            for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1));
                 ++x) {
                const double cover =
                    std::clamp(std::min<double>(x + 1, x1) - std::max<double>(x, x0), 0.0, 1.0) *
                    std::clamp(std::min<double>(y + 1, y1) - std::max<double>(y, y0), 0.0, 1.0);
                blend(img, x, y, colour, cover);
            }
        }
    }
}

// Two or three letters from the name's words, made unique among all icons.
std::map<std::string, std::string> labels(const std::vector<std::string>& names) {
    std::map<std::string, std::string> out;
    std::set<std::string> taken;
    // Class icons choose first, so that they get the plainest labels.
    std::vector<std::string> ordered;
    for (const auto& n : names) {
        if (n.rfind("classicon_", 0) == 0) ordered.push_back(n);
    }
    for (const auto& n : names) {
        if (n.rfind("classicon_", 0) != 0) ordered.push_back(n);
    }
    for (const std::string& name : ordered) {
        std::vector<std::string> words;
        std::string word;
        for (const char c : name) {
            if (c == '_') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        // Drop the generic leading words (spell, ability, trade, inv, classicon, ...).
        static const std::set<std::string> generic = {"spell", "ability",   "trade", "inv",
                                                      "misc",  "classicon", "racial"};
        std::vector<std::string> meaning;
        for (auto w : words) {
            while (!w.empty() && std::isdigit(static_cast<unsigned char>(w.back()))) w.pop_back();
            if (!w.empty() && !generic.count(w)) meaning.push_back(w);
        }
        if (meaning.empty()) meaning = words;
        std::vector<std::string> candidates;
        const std::string& last = meaning.back();
        auto up = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        candidates.push_back(up(last.substr(0, 2)));
        if (meaning.size() > 1)
            candidates.push_back(up(meaning[meaning.size() - 2].substr(0, 1) + last.substr(0, 1)));
        candidates.push_back(up(last.substr(0, 3)));
        if (meaning.size() > 1)
            candidates.push_back(up(meaning[meaning.size() - 2].substr(0, 1) + last.substr(0, 2)));
        for (char extra = '1'; extra <= '9'; ++extra)
            candidates.push_back(up(last.substr(0, 2)) + extra);
        for (const auto& c : candidates) {
            if (!taken.count(c)) {
                taken.insert(c);
                out[name] = c;
                break;
            }
        }
    }
    return out;
}

RgbaImage draw(const std::string& name, const std::string& label) {
    RgbaImage img;
    img.width = img.height = kSize;
    img.pixels.assign(kSize * kSize * 4, 0);
    const bool is_class = name.rfind("classicon_", 0) == 0;
    const bool is_trade = name.rfind("trade_", 0) == 0 || name.rfind("inv_", 0) == 0;
    const double h = (fnv(name) % 360);
    const Rgb base = hue(h, 0.55, 0.62);
    const Rgb dark = hue(h, 0.65, 0.30);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double t = (x + y) / (2.0 * kSize);
            const Rgb c{base.r * (1 - t) + dark.r * t, base.g * (1 - t) + dark.g * t,
                        base.b * (1 - t) + dark.b * t};
            blend(img, x, y, {20, 24, 28}, rounded(x, y, 1, 9));
            blend(img, x, y, c, rounded(x, y, 4, 7));
        }
    }
    // The frame tells the kind: a ring for classes, corner bars for professions and skills,
    // a diamond for specialisations.
    const Rgb gold{236, 200, 110};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
            if (is_class) {
                const double r = std::sqrt(dx * dx + dy * dy);
                blend(img, x, y, gold, std::clamp(1.6 - std::fabs(r - 25), 0.0, 1.0));
            } else if (is_trade) {
                const bool corner = (x < 16 || x >= kSize - 16) && (y < 16 || y >= kSize - 16);
                const bool edge = x == 6 || x == 7 || y == 6 || y == 7 || x == kSize - 7 ||
                                  x == kSize - 8 || y == kSize - 7 || y == kSize - 8;
                if (corner && edge && x >= 6 && y >= 6 && x < kSize - 6 && y < kSize - 6) {
                    blend(img, x, y, gold, 1);
                }
            } else {
                const double d = std::fabs(dx) + std::fabs(dy);
                blend(img, x, y, gold, std::clamp(1.4 - std::fabs(d - 29), 0.0, 1.0));
            }
        }
    }
    const double scale = label.size() >= 3 ? 3.0 : 4.0;
    text(img, label, scale, kSize / 2.0 + 1.5, kSize / 2.0 + 1.5, {0, 0, 0});  // shadow
    text(img, label, scale, kSize / 2.0, kSize / 2.0, {250, 250, 245});
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_overview_icons FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<std::string> names = varnel::overview::overview_icon_names();
    const auto label_of = labels(names);
    for (const std::string& name : names) {
        const std::string png = varnel::overview::encode_png(draw(name, label_of.at(name)));
        std::ofstream(folder / (name + ".png"), std::ios::binary)
            .write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    std::printf("%zu icons written to %s\n", names.size(), folder.string().c_str());
    return 0;
}
