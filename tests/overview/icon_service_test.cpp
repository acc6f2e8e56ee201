// The icon service against real folders and, for downloads, a real HTTP server on loopback.
#include <httplib.h>

#include "overview/icon_service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "overview/cells.h"
#include "overview/image_codec.h"
#include "support/temp_dir.h"

namespace varnel::overview {
namespace {

namespace fs = std::filesystem;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

std::string png_of(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
    return encode_png(image);
}

// Collects until `count` deliveries arrived (or five seconds passed).
std::vector<IconService::Delivery> wait_for(IconService& service, std::size_t count) {
    std::vector<IconService::Delivery> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (auto& d : service.collect()) all.push_back(std::move(d));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

TEST(IconService, CacheFileIsTheDigestOfTheKeysTextForm) {
    const IconKey key = icon_key("titan", "icon", "trade_alchemy");
    EXPECT_EQ(icon_key_text(key), "('titan', 'icon', 'trade_alchemy', '')");
    EXPECT_EQ(IconService::cache_file("/c", key),
              fs::path("/c/b805860907e20dd0291e14f53139719b2ece9a7cad517d998881f5d6550ef925.png"));
}

TEST(IconService, IconNames) {
    EXPECT_EQ(icon_name_from_texture("Interface\\Icons\\INV_Misc_Gem_01.BLP").value_or(""),
              "inv_misc_gem_01");
    EXPECT_EQ(icon_name_from_texture("interface/icons/Trade_Alchemy.tga").value_or(""),
              "trade_alchemy");
    EXPECT_EQ(icon_name_from_texture("x.png").value_or(""), "x");
    EXPECT_FALSE(icon_name_from_texture("134414").has_value());
    EXPECT_FALSE(icon_name_from_texture("").has_value());
    EXPECT_TRUE(valid_icon_name("ability_hunter-x_01"));
    EXPECT_FALSE(valid_icon_name("a.b"));
    EXPECT_FALSE(valid_icon_name("a b"));
    EXPECT_FALSE(valid_icon_name("../x"));
    EXPECT_FALSE(valid_icon_name(std::string(129, 'a')));
    EXPECT_TRUE(valid_icon_name(std::string(128, 'a')));
    EXPECT_EQ(data_env("era"), 4);
    EXPECT_EQ(data_env("classic"), 15);
    EXPECT_EQ(data_env("retail"), 1);
}

class IconFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(icons());
        write_file(icons() / "trade_alchemy.png", png_of(64, 64));
    }
    fs::path cache() const { return dir_ / "cache" / "character_icons"; }
    fs::path icons() const { return dir_ / "overview_icons"; }
    TempDir dir_;
};

TEST_F(IconFolders, DeliversFromTheFoldersAndRefusesMissingIconsForAnHour) {
    IconService service(cache(), icons(), false);
    const IconKey found = icon_key("titan", "icon", "Trade_Alchemy");
    const IconKey missing = icon_key("titan", "icon", "trade_nothing");
    const IconKey bad_name = icon_key("titan", "icon", "trade.alchemy");
    const IconKey item = icon_key("titan", "item", "19019");  // would need a download
    for (const auto& key : {found, missing, bad_name, item}) service.request(key);
    service.request(found);  // already pending: not queued twice
    EXPECT_TRUE(service.pending(found));
    auto delivered = wait_for(service, 4);
    ASSERT_EQ(delivered.size(), 4u);
    std::map<IconKey, std::optional<fs::path>> by_key(delivered.begin(), delivered.end());
    EXPECT_EQ(by_key.at(found), icons() / "trade_alchemy.png");
    EXPECT_FALSE(by_key.at(missing));
    EXPECT_FALSE(by_key.at(bad_name));
    EXPECT_FALSE(by_key.at(item));
    EXPECT_FALSE(service.pending(found));

    // Failed keys are not asked for again; a found one may be.
    service.request(missing);
    EXPECT_FALSE(service.pending(missing));
    service.request(found);
    EXPECT_TRUE(service.pending(found));
    EXPECT_EQ(wait_for(service, 1).size(), 1u);
    // The window refuses a key whose file would not load.
    service.mark_failed(found);
    service.request(found);
    EXPECT_FALSE(service.pending(found));
    service.mark_failed(found, -1);  // a refusal in the past no longer holds
    service.request(found);
    EXPECT_TRUE(service.pending(found));
    EXPECT_FALSE(fs::exists(cache())) << "nothing is cached without downloads";
}

TEST_F(IconFolders, CacheHitAndCorruptCacheFetchedAgain) {
    const IconKey cached = icon_key("titan", "icon", "spell_frost_frostbolt02");
    const IconKey corrupt = icon_key("titan", "icon", "trade_alchemy");
    fs::create_directories(cache());
    write_file(IconService::cache_file(cache(), cached), png_of(22, 22));
    write_file(IconService::cache_file(cache(), corrupt), "not an image");

    IconService service(cache(), icons(), false);
    service.request(cached);
    service.request(corrupt);
    auto delivered = wait_for(service, 2);
    std::map<IconKey, std::optional<fs::path>> by_key(delivered.begin(), delivered.end());
    EXPECT_EQ(by_key.at(cached), IconService::cache_file(cache(), cached));
    EXPECT_EQ(by_key.at(corrupt), icons() / "trade_alchemy.png");
    EXPECT_FALSE(fs::exists(IconService::cache_file(cache(), corrupt)));
}

TEST_F(IconFolders, WithoutIconFolderEverythingMisses) {
    IconService service(cache(), std::nullopt, false);
    service.request(icon_key("titan", "icon", "trade_alchemy"));
    auto delivered = wait_for(service, 1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0].second);
}

TEST_F(IconFolders, ClosedServiceTakesNoRequests) {
    IconService service(cache(), icons(), false);
    service.close();
    service.request(icon_key("titan", "icon", "trade_alchemy"));
    EXPECT_FALSE(service.pending(icon_key("titan", "icon", "trade_alchemy")));
}

// The two game-database services on one loopback HTTP server.
class IconDownloads : public IconFolders {
  protected:
    void SetUp() override {
        IconFolders::SetUp();
        server_.Get(R"(/tooltip/(\w+)/(\d+))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::unique_lock lock(mutex_);
                        tooltip_paths_.push_back(req.path + "?" + req.get_param_value("dataEnv"));
                        if (req.matches[2] == "1") {
                            // Holds the worker until the test lets go.
                            ++held_;
                            held_changed_.notify_all();
                            held_changed_.wait(lock, [&] { return released_; });
                        }
                        res.set_content(R"({"icon": "inv_sword_39"})", "application/json");
                    });
        server_.Get(R"(/images/wow/icons/large/([\w-]+)\.jpg)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        ++image_requests_;
                        const std::string name = req.matches[1];
                        if (name == "too_big") {
                            res.set_content(std::string(ICON_MAX_BODY + 1, 'x'), "image/jpeg");
                        } else if (name == "too_wide") {
                            res.set_content(png_of(513, 10), "image/png");
                        } else if (name == "broken") {
                            res.set_content("garbage", "image/jpeg");
                        } else if (name == "missing" || name.starts_with("queued_")) {
                            res.status = 404;
                        } else {
                            res.set_content(png_of(512, 512), "image/png");
                        }
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        release();
        server_.stop();
        thread_.join();
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        held_changed_.notify_all();
    }
    IconServiceOptions options() const {
        IconServiceOptions o;
        o.cache_dir = cache();
        o.icon_dir = icons();
        o.allow_downloads = true;
        o.tooltip_base = "http://127.0.0.1:" + std::to_string(port_);
        o.image_base = o.tooltip_base;
        return o;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable held_changed_;
    int held_ = 0;
    bool released_ = false;
    std::vector<std::string> tooltip_paths_;
    std::atomic<int> image_requests_{0};
};

TEST_F(IconDownloads, DownloadsAreBoundedConvertedAndCached) {
    struct Case {
        IconKey key;
        bool delivered;
    };
    const Case cases[] = {
        {icon_key("titan", "icon", "inv_misc_fine"), true},
        {icon_key("titan", "icon", "too_big"), false},
        {icon_key("titan", "icon", "too_wide"), false},
        {icon_key("titan", "icon", "broken"), false},
        {icon_key("titan", "icon", "missing"), false},
        {icon_key("titan", "icon", "trade_alchemy"), true},  // from the folder, no download
    };
    for (const Case& c : cases) {
        const auto file = fetch_icon(options(), c.key);
        EXPECT_EQ(file.has_value(), c.delivered) << c.key.ident;
        const fs::path cached = IconService::cache_file(cache(), c.key);
        EXPECT_EQ(fs::exists(cached), c.delivered && c.key.ident == "inv_misc_fine") << c.key.ident;
        EXPECT_FALSE(fs::exists(fs::path(cached).replace_extension(".tmp")));
    }
    EXPECT_EQ(image_requests_.load(), 5);
    const auto image = load_image(IconService::cache_file(cache(), cases[0].key));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 512);
    // Cached now: no further download.
    EXPECT_TRUE(fetch_icon(options(), cases[0].key));
    EXPECT_EQ(image_requests_.load(), 5);

    // Game ids go through the tooltip service with the flavour's data environment.
    const auto item = fetch_icon(options(), icon_key("classic", "item", "19019"));
    ASSERT_TRUE(item);
    EXPECT_EQ(tooltip_paths_, (std::vector<std::string>{"/tooltip/item/19019?15"}));
    EXPECT_EQ(*item, IconService::cache_file(cache(), icon_key("classic", "item", "19019")));
}

TEST_F(IconDownloads, FullQueueDropsTheRequest) {
    IconService service(options());
    // Two keys occupy both workers; then the queue takes exactly 256 more.
    const IconKey first = icon_key("titan", "spell", "1");
    service.request(first);
    service.request(icon_key("era", "spell", "1"));
    {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(
            held_changed_.wait_for(lock, std::chrono::seconds(5), [&] { return held_ == 2; }));
    }
    for (std::size_t i = 0; i < ICON_QUEUE_LIMIT; ++i) {
        service.request(icon_key("titan", "icon", "queued_" + std::to_string(i)));
    }
    const IconKey extra = icon_key("titan", "icon", "one_too_many");
    service.request(extra);
    EXPECT_FALSE(service.pending(extra));
    EXPECT_TRUE(service.pending(icon_key("titan", "icon", "queued_255")));
    release();
    const auto delivered = wait_for(service, 2 + ICON_QUEUE_LIMIT);
    EXPECT_EQ(delivered.size(), 2 + ICON_QUEUE_LIMIT);
    // Once the queue has room the next drawing's request is taken.
    service.request(extra);
    EXPECT_TRUE(service.pending(extra));
}

}  // namespace
}  // namespace varnel::overview

namespace varnel::overview {
namespace {

TEST(IconImages, LanczosScalingKeepsFlatColoursAndFitsTheCell) {
    RgbaImage image;
    image.width = 64;
    image.height = 64;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Left half opaque red, right half fully transparent.
            const bool left = x < 32;
            image.pixels.insert(image.pixels.end(),
                                {static_cast<std::uint8_t>(left ? 220 : 0), 10, 10,
                                 static_cast<std::uint8_t>(left ? 255 : 0)});
        }
    }
    TempDir dir;
    write_file(dir / "x.png", encode_png(image));
    const auto icon = load_icon(dir / "x.png");
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 22);
    ASSERT_EQ(icon->height, 22);
    auto px = [&](int x, int y, int c) { return icon->pixels[(y * 22 + x) * 4 + c]; };
    EXPECT_EQ(px(2, 5, 0), 220);
    EXPECT_EQ(px(2, 5, 3), 255);
    EXPECT_EQ(px(19, 5, 3), 0);
    // Premultiplied filtering: no dark fringe where red meets transparency.
    EXPECT_GE(px(10, 5, 0), 200);
    EXPECT_FALSE(load_icon(dir / "absent.png"));
    write_file(dir / "bad.png", "\x89PNG garbage");
    EXPECT_FALSE(load_icon(dir / "bad.png"));
}

}  // namespace
}  // namespace varnel::overview

namespace varnel::overview {
namespace {

TEST(IconFolder, HoldsEveryIconTheCellsNameAs64By64Png) {
    const fs::path folder = varnel::test::source_dir() / "resources" / "overview_icons";
    const auto names = overview_icon_names();
    std::set<std::string> expected;
    for (const auto& name : names) expected.insert(name + ".png");
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder)) {
        present.insert(entry.path().filename().string());
    }
    EXPECT_EQ(present, expected);
    for (const auto& file : expected) {
        const auto image = load_image(folder / file);
        ASSERT_TRUE(image) << file;
        EXPECT_EQ(image->width, 64) << file;
        EXPECT_EQ(image->height, 64) << file;
        EXPECT_EQ(read_file(folder / file).substr(1, 3), "PNG") << file;
    }
    // The service finds them with downloads off, as the overview uses it.
    TempDir cache;
    IconService service(cache.path(), folder, false);
    service.request(icon_key("titan", "icon", "classicon_mage"));
    const auto delivered = wait_for(service, 1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, folder / "classicon_mage.png");
}

}  // namespace
}  // namespace varnel::overview

namespace varnel::overview {
namespace {

TEST(IconService, WorkersCarryTheirNames) {
    TempDir dir;
    IconService service(dir / "cache", std::nullopt, false);
    std::set<std::string> names;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (names.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        names.clear();
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::string comm = read_file(task.path() / "comm");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            if (comm.rfind("OverviewIcons-", 0) == 0) names.insert(comm);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(names, (std::set<std::string>{"OverviewIcons-0", "OverviewIcons-1"}));
}

}  // namespace
}  // namespace varnel::overview
