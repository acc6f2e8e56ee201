#include "shell_link.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace varnel::test {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4c;
// 00021401-0000-0000-C000-000000000046, as stored (the first three fields little-endian).
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : std::uint32_t {
    kHasTargetIdList = 0x1,
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
};

class Bytes {
  public:
    explicit Bytes(std::vector<unsigned char> data) : data_(std::move(data)) {}
    bool has(std::size_t at, std::size_t n) const {
        return at <= data_.size() && n <= data_.size() - at;
    }
    std::uint32_t u16(std::size_t at) const { return data_[at] | data_[at + 1] << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    const unsigned char* at(std::size_t i) const { return data_.data() + i; }
    std::size_t size() const { return data_.size(); }

  private:
    std::vector<unsigned char> data_;
};

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// `count` UTF-16LE units at `at` as UTF-8 (surrogate pairs joined).
std::string utf16(const Bytes& b, std::size_t at, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = b.u16(at + 2 * i);
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count) {
            const std::uint32_t low = b.u16(at + 2 * (i + 1));
            if (low >= 0xdc00 && low < 0xe000) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }
        append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::optional<ShellLink> read_shell_link(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open " + file.string();
        return std::nullopt;
    }
    const Bytes b(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    if (!b.has(0, kHeaderSize) || b.u32(0) != kHeaderSize ||
        std::memcmp(b.at(4), kLinkClsid, sizeof kLinkClsid) != 0) {
        why = "no shell link header";
        return std::nullopt;
    }
    const std::uint32_t flags = b.u32(0x14);
    std::size_t pos = kHeaderSize;
    if (flags & kHasTargetIdList) {
        if (!b.has(pos, 2)) {
            why = "the target's item list is cut off";
            return std::nullopt;
        }
        pos += 2 + b.u16(pos);
    }
    ShellLink link;
    if (flags & kHasLinkInfo) {
        if (!b.has(pos, 0x1c) || !b.has(pos, b.u32(pos))) {
            why = "the link information is cut off";
            return std::nullopt;
        }
        const std::size_t info = pos, end = pos + b.u32(pos), header = b.u32(pos + 4);
        // NUL-terminated strings inside the link information, in the code page (ASCII here)
        // or in UTF-16.
        auto narrow_at = [&](std::size_t offset) {
            std::string out;
            if (offset == 0) return out;
            for (std::size_t i = info + offset; i < end && *b.at(i) != 0; ++i)
                out += static_cast<char>(*b.at(i));
            return out;
        };
        auto wide_at = [&](std::size_t offset) {
            std::size_t n = 0;
            if (offset == 0) return std::string();
            while (info + offset + 2 * n + 2 <= end && b.u16(info + offset + 2 * n) != 0) ++n;
            return utf16(b, info + offset, n);
        };
        if (b.u32(pos + 8) & 0x1) {  // VolumeIDAndLocalBasePath
            if (header >= 0x24 && b.u32(pos + 0x1c) != 0)
                link.target = wide_at(b.u32(pos + 0x1c)) + wide_at(b.u32(pos + 0x20));
            else
                link.target = narrow_at(b.u32(pos + 0x10)) + narrow_at(b.u32(pos + 0x18));
        }
        pos = end;
    }
    const bool unicode = flags & kIsUnicode;
    for (std::uint32_t which :
         {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
        if (!(flags & which)) continue;
        if (!b.has(pos, 2)) {
            why = "the link's strings are cut off";
            return std::nullopt;
        }
        const std::size_t count = b.u16(pos);
        const std::size_t bytes = unicode ? 2 * count : count;
        if (!b.has(pos + 2, bytes)) {
            why = "the link's strings are cut off";
            return std::nullopt;
        }
        std::string text = unicode
                               ? utf16(b, pos + 2, count)
                               : std::string(reinterpret_cast<const char*>(b.at(pos + 2)), count);
        // Wine counts a terminating NUL in; Windows does not.
        while (!text.empty() && text.back() == '\0') text.pop_back();
        if (which == kHasWorkingDir) link.working_folder = text;
        if (which == kHasArguments) link.arguments = text;
        pos += 2 + bytes;
    }
    return link;
}

}  // namespace varnel::test
