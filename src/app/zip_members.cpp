#include "app/zip_members.h"

#include <zip.h>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/text.h"

namespace varnel::zip {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool unsafe_part(std::string_view part) {
    return part == ".." || part.find(':') != std::string_view::npos ||
           part.find('\0') != std::string_view::npos;
}

}  // namespace

std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        const std::string_view part = name.substr(start, i - start);
        if (unsafe_part(part)) return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = i + 1;
    }
    return parts;
}

fs::path below(const fs::path& root, const std::vector<std::string>& parts) {
    const fs::path base = root.lexically_normal();
    fs::path target = base;
    for (const auto& part : parts) target /= platform::path_from_utf8(part);
    target = target.lexically_normal();
    const fs::path relative = target.lexically_relative(base);
    if (parts.empty() || relative.empty() || *relative.begin() == "..")
        throw std::invalid_argument("a member path leaves its folder");
    return target;
}

struct Archive::Impl {
    zip_t* zip = nullptr;
    ~Impl() {
        if (zip) zip_discard(zip);
    }
};

Archive::Archive(const fs::path& path) : impl_(std::make_unique<Impl>()) {
    int code = 0;
    impl_->zip = zip_open(platform::path_text(path).c_str(), ZIP_RDONLY, &code);
    if (!impl_->zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error(Error::Stage::open, text);
    }
}

Archive::~Archive() = default;

std::uint64_t Archive::count() const {
    const zip_int64_t n = zip_get_num_entries(impl_->zip, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string Archive::comment() const {
    int length = 0;
    const char* text = zip_get_archive_comment(impl_->zip, &length, ZIP_FL_ENC_RAW);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

Member Archive::member(std::uint64_t index) const {
    Member m;
    m.index = index;
    const char* name = zip_get_name(impl_->zip, index, ZIP_FL_ENC_GUESS);
    if (!name) throw Error(Error::Stage::entry, zip_strerror(impl_->zip));
    m.name = name;
    m.folder = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->zip, index, 0, &st) != 0)
        throw Error(Error::Stage::entry, zip_strerror(impl_->zip));
    m.sizes_known = (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) &&
                    static_cast<std::int64_t>(st.size) >= 0 &&
                    static_cast<std::int64_t>(st.comp_size) >= 0;
    m.size = st.size;
    m.compressed_size = st.comp_size;
    m.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(impl_->zip, index, 0, &opsys, &attributes) != 0)
        throw Error(Error::Stage::entry, zip_strerror(impl_->zip));
    m.mode = attributes >> 16;
    m.made_on_unix = opsys == ZIP_OPSYS_UNIX;
    return m;
}

std::vector<Member> Archive::members() const {
    std::vector<Member> all;
    const std::uint64_t n = count();
    all.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) all.push_back(member(i));
    return all;
}

Streamed Archive::stream(const Member& member, std::uint64_t cap,
                         const std::function<void(std::string_view)>& sink) const {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(impl_->zip, member.index, 0));
    if (!file) throw Error(Error::Stage::member, zip_strerror(impl_->zip));
    Streamed done;
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
        // One byte past the cap is enough to know the member holds more than allowed.
        const std::uint64_t room = cap - done.bytes;
        const std::size_t ask =
            room >= chunk.size() ? chunk.size() : static_cast<std::size_t>(room + 1);
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), ask);
        if (n < 0) throw Error(Error::Stage::read, zip_file_strerror(file.get()));
        if (n == 0) return done;
        if (static_cast<std::uint64_t>(n) > room) {
            done.over_cap = true;
            return done;
        }
        sink(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        done.bytes += static_cast<std::uint64_t>(n);
    }
}

Streamed Archive::extract(const Member& member, std::uint64_t cap, const fs::path& target) const {
    std::error_code ec;
    platform::File out = platform::File::open(target, platform::File::Mode::Truncate, ec);
    if (ec) throw fs::filesystem_error("cannot create file", target, ec);
    Streamed done = stream(member, cap, [&](std::string_view data) {
        out.write_all(data, ec);
        if (ec) throw fs::filesystem_error("cannot write file", target, ec);
    });
    out.close(ec);
    if (ec) throw fs::filesystem_error("cannot write file", target, ec);
    return done;
}

}  // namespace varnel::zip
