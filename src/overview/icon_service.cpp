#include "overview/icon_service.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "app/http_client.h"
#include "overview/image_codec.h"
#include "platform/thread_name.h"

namespace varnel::overview {

namespace fs = std::filesystem;

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string sha256_hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

// A bounded GET: 4 s to connect, 7 s of silence at most, 2 MiB of body at most.
std::optional<std::string> download(const IconServiceOptions& options, const std::string& url) {
    http::ClientOptions client_options;
    client_options.ca_file = options.ca_file;
    http::Client client(client_options);
    http::Request request;
    request.url = url;
    request.connect_timeout = std::chrono::milliseconds(4000);
    request.read_timeout = std::chrono::milliseconds(7000);
    request.block_size = 16384;
    std::string body;
    bool too_big = false;
    const http::Response response = client.stream(
        request, [](const http::Response& head) { return head.ok(); },
        [&](std::string_view block) {
            if (body.size() + block.size() > ICON_MAX_BODY) {
                too_big = true;
                return false;
            }
            body.append(block);
            return true;
        });
    if (!response.ok() || too_big) return std::nullopt;
    return body;
}

}  // namespace

std::string icon_key_text(const IconKey& key) {
    return fmt::format("('{}', '{}', '{}', '{}')", key.version, key.kind, key.ident, key.texture);
}

int data_env(std::string_view version) {
    if (version == "era") return 4;
    if (version == "anniversary") return 5;
    if (version == "titan") return 8;
    if (version == "classic") return 15;
    return 1;
}

std::optional<std::string> icon_name_from_texture(std::string_view texture) {
    if (texture.empty() || all_digits(texture)) return std::nullopt;
    std::string path(texture);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string name =
        lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    for (const std::string_view ext : {".blp", ".tga", ".png"}) {
        if (name.ends_with(ext)) {
            name.resize(name.size() - ext.size());
            break;
        }
    }
    return name;
}

bool valid_icon_name(std::string_view name) {
    return !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

fs::path IconService::cache_file(const fs::path& cache_dir, const IconKey& key) {
    return cache_dir / (sha256_hex(icon_key_text(key)) + ".png");
}

std::optional<fs::path> fetch_icon(const IconServiceOptions& options, const IconKey& key) {
    std::error_code ec;
    const fs::path cached = IconService::cache_file(options.cache_dir, key);
    if (fs::exists(cached, ec)) {
        if (load_image(cached)) return cached;
        fs::remove(cached, ec);  // damaged: fetch it again
    }
    std::optional<std::string> name;
    if (key.kind == "icon") {
        name = key.ident;
    } else {
        name = icon_name_from_texture(key.texture);
    }
    if (!name && (key.kind == "item" || key.kind == "spell" || key.kind == "currency") &&
        all_digits(key.ident)) {
        if (!options.allow_downloads) return std::nullopt;
        const auto body =
            download(options, fmt::format("{}/tooltip/{}/{}?dataEnv={}", options.tooltip_base,
                                          key.kind, key.ident, data_env(key.version)));
        if (!body) return std::nullopt;
        const auto json = nlohmann::json::parse(*body, nullptr, false);
        if (json.is_object() && json.contains("icon") && json["icon"].is_string()) {
            name = json["icon"].get<std::string>();
        }
    }
    if (!name || !valid_icon_name(*name)) return std::nullopt;
    const std::string file_name = lower(*name);
    if (options.icon_dir) {
        const fs::path shipped = *options.icon_dir / (file_name + ".png");
        if (fs::is_regular_file(shipped, ec)) return shipped;
    }
    if (!options.allow_downloads) return std::nullopt;
    const auto body = download(
        options, fmt::format("{}/images/wow/icons/large/{}.jpg", options.image_base, file_name));
    if (!body) return std::nullopt;
    const auto size = image_size(*body);
    if (!size || size->first > ICON_MAX_SIDE || size->second > ICON_MAX_SIDE) return std::nullopt;
    const auto image = decode_image(*body);
    if (!image) return std::nullopt;
    const std::string png = encode_png(*image);
    if (png.empty()) return std::nullopt;
    fs::create_directories(options.cache_dir, ec);
    fs::path temporary = cached;
    temporary.replace_extension(".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out.flush()) {
            fs::remove(temporary, ec);
            return std::nullopt;
        }
    }
    fs::rename(temporary, cached, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return std::nullopt;
    }
    return cached;
}

struct IconService::Shared {
    IconServiceOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<IconKey> tasks;
    std::deque<Delivery> results;
    bool closed = false;
};

namespace {

void worker(std::shared_ptr<IconService::Shared> shared, int index) {
    platform::name_this_thread("OverviewIcons-" + std::to_string(index));
    for (;;) {
        IconKey key;
        {
            std::unique_lock lock(shared->mutex);
            // Every request and the close notify: an idle worker sleeps until one comes.
            shared->wake.wait(lock, [&] { return shared->closed || !shared->tasks.empty(); });
            if (shared->closed) return;
            key = std::move(shared->tasks.front());
            shared->tasks.pop_front();
        }
        std::optional<fs::path> file;
        try {
            file = fetch_icon(shared->options, key);
        } catch (const std::exception&) {
            file.reset();  // any failure is a delivery without a file
        }
        std::lock_guard lock(shared->mutex);
        if (!shared->closed) shared->results.emplace_back(std::move(key), std::move(file));
    }
}

}  // namespace

IconService::IconService(fs::path cache_dir, std::optional<fs::path> icon_dir, bool allow_downloads)
    : IconService([&] {
          IconServiceOptions options;
          options.cache_dir = std::move(cache_dir);
          options.icon_dir = std::move(icon_dir);
          options.allow_downloads = allow_downloads;
          return options;
      }()) {}

IconService::IconService(IconServiceOptions options) : shared_(std::make_shared<Shared>()) {
    shared_->options = std::move(options);
    // Two workers that own a share of the state, so they may outlive the service.
    for (int i = 0; i < 2; ++i) std::thread(worker, shared_, i).detach();
}

IconService::~IconService() { close(); }

void IconService::close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        shared_->tasks.clear();
    }
    shared_->wake.notify_all();
}

void IconService::request(const IconKey& key) {
    if (pending_.count(key)) return;
    if (auto it = failures_.find(key); it != failures_.end()) {
        if (it->second > now_seconds()) return;
        failures_.erase(it);
    }
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed || shared_->tasks.size() >= ICON_QUEUE_LIMIT) return;
        shared_->tasks.push_back(key);
    }
    pending_.insert(key);
    shared_->wake.notify_one();
}

std::vector<IconService::Delivery> IconService::collect() {
    std::deque<Delivery> done;
    {
        std::lock_guard lock(shared_->mutex);
        done.swap(shared_->results);
    }
    std::vector<Delivery> out;
    for (auto& delivery : done) {
        pending_.erase(delivery.first);
        if (!delivery.second) mark_failed(delivery.first);
        out.push_back(std::move(delivery));
    }
    return out;
}

void IconService::mark_failed(const IconKey& key, double seconds) {
    failures_[key] = now_seconds() + seconds;
}

}  // namespace varnel::overview
