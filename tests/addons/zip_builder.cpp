#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace varnel::test {
namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool non_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

std::string build_zip(const std::vector<ZipMember>& members, const std::string& comment) {
    std::string out, central;
    for (const auto& m : members) {
        const bool folder = !m.name.empty() && m.name.back() == '/';
        const bool compress = m.deflate && !folder && !m.data.empty();
        const std::string body = compress ? raw_deflate(m.data, m.level) : m.data;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        const std::uint32_t size =
            m.declared_size.value_or(static_cast<std::uint32_t>(m.data.size()));
        const std::uint16_t flags =
            static_cast<std::uint16_t>(m.flags | (non_ascii(m.name) ? 0x800 : 0));
        const std::uint16_t method = compress ? 8 : 0;
        const std::uint32_t external =
            m.external.value_or(folder ? (040755u << 16) | 0x10 : (0100644u << 16));
        const auto offset = static_cast<std::uint32_t>(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(body.size()));
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += body;

        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);  // made by Unix
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(body.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, external);
        put32(central, offset);
        central += m.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size() & 0xFFFF));
    put16(out, static_cast<std::uint32_t>(members.size() & 0xFFFF));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return out;
}

void write_zip(const std::filesystem::path& file, const std::vector<ZipMember>& members,
               const std::string& comment) {
    write_file(file, build_zip(members, comment));
}

std::vector<ZipMember> addon_members(const std::string& addon, const std::string& version,
                                     int extra_files) {
    std::vector<ZipMember> m;
    m.push_back({addon + "/"});
    m.push_back({addon + "/" + addon + ".toc",
                 "## Interface: 110000\n## Title: " + addon + "\n## Version: " + version + "\n"});
    for (int i = 0; i < extra_files; ++i)
        m.push_back({addon + "/core" + std::to_string(i) + ".lua",
                     "-- " + addon + " " + version + " file " + std::to_string(i) + "\n"});
    return m;
}

}  // namespace varnel::test
