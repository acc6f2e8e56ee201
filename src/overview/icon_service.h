#pragma once
// The overview's icons as image files, without blocking the interface thread: a disk cache,
// the program's icon folder and (when allowed) downloads from the public game-database
// services. request(), collect() and mark_failed() are for the interface thread only; two
// worker threads do the fetching. close() may be called from any thread.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "overview/icon_key.h"

namespace varnel::overview {

inline constexpr std::size_t ICON_QUEUE_LIMIT = 256;
inline constexpr double ICON_RETRY_SECONDS = 3600;
inline constexpr std::size_t ICON_MAX_BODY = 2'097'152;
inline constexpr int ICON_MAX_SIDE = 512;

// The tooltip service's data environment by flavour key.
int data_env(std::string_view version);

struct IconServiceOptions {
    std::filesystem::path cache_dir;
    std::optional<std::filesystem::path> icon_dir;
    bool allow_downloads = true;
    // Where the two services live (HTTPS); only used with downloads allowed.
    std::string tooltip_base = "https://nether.wowhead.com";
    std::string image_base = "https://wow.zamimg.com";
    std::filesystem::path ca_file;  // empty: the system store
};

class IconService {
  public:
    using Delivery = std::pair<IconKey, std::optional<std::filesystem::path>>;

    IconService(std::filesystem::path cache_dir, std::optional<std::filesystem::path> icon_dir,
                bool allow_downloads = true);
    explicit IconService(IconServiceOptions options);
    ~IconService();  // closes; workers finish on their own
    IconService(const IconService&) = delete;
    IconService& operator=(const IconService&) = delete;

    // Queues a key unless closed, pending, refused for now, or the queue is full.
    void request(const IconKey& key);
    // Every finished key with its file or nothing, without waiting.
    std::vector<Delivery> collect();
    // Refuses the key for `seconds` (the window does this when a file does not load).
    void mark_failed(const IconKey& key, double seconds = ICON_RETRY_SECONDS);
    void close();

    bool pending(const IconKey& key) const { return pending_.count(key) != 0; }

    // <sha256 of the key's text form>.png in the cache folder.
    static std::filesystem::path cache_file(const std::filesystem::path& cache_dir,
                                            const IconKey& key);

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::set<IconKey> pending_;
    std::map<IconKey, double> failures_;  // key -> time before which it is not asked again
};

// One fetch, as a worker does it (exposed for tests): the file of the key or nothing.
std::optional<std::filesystem::path> fetch_icon(const IconServiceOptions& options,
                                                const IconKey& key);
// The icon name a texture path stands for ("Interface\\Icons\\INV_Misc.blp" -> "inv_misc").
std::optional<std::string> icon_name_from_texture(std::string_view texture);
bool valid_icon_name(std::string_view name);

}  // namespace varnel::overview
