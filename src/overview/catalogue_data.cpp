// The column catalogue, compiled from the in-game add-on's own definitions. Every table of the
// overview's columns is typed in here and only here.

#include <algorithm>
#include <array>

#include "overview/catalogue.h"

namespace varnel::overview {

namespace {

using std::string_view_literals::operator""sv;

// ---- Raid rows by profile ----

constexpr RaidRow kSodRaids[] = {
    {"BWLsod", 469},
    {"MCsod", 409},
    {"ZUGsod", 309},
    {"TCV", 2804, 0, 0, "风王子"},
    {"OLsod", 249, 0, 0, "黑龙"},
    {"SC", 2791, 0, 0, "蓝龙"},
    {"TTS", 2789, 0, 0, "卡扎克"},
    {"Temple", 109},
    {"Gno", 90},
    {"BD", 48},
};

constexpr RaidRow kVanillaRaids[] = {
    {"NAXX", 533, 40, 0, "纳克萨玛斯"}, {"TAQ", 531, 40, 0, "安其拉"}, {"AQL", 509, 20, 0, "废墟"},
    {"ZUG", 309, 20, 0, "祖格"},        {"BWL", 469, 40, 0, "黑翼"},   {"OL", 249, 40, 0, "黑龙"},
    {"MC", 409, 40, 0, "熔火之心"},
};

constexpr RaidRow kTbcRaids[] = {
    {"SW", 580, 25, 0, "太阳井"}, {"BT", 564, 25, 0, "黑庙"}, {"HS", 534, 25, 0, "海山"},
    {"ZA", 568, 10, 0, "祖阿曼"}, {"TK", 550, 25, 0, "风暴"}, {"SSC", 548, 25, 0, "毒蛇"},
    {"GL", 565, 25, 0, "格鲁尔"}, {"ML", 544, 25, 0, "玛胖"}, {"KZ", 532, 10, 0, "卡拉赞"},
};

constexpr RaidRow kTitanRaids[] = {
    {"ULDtitan", 603, 0, 0, "奥杜尔"},     {"SWtitan", 580, 0, 0, "太阳井"},
    {"ZAtitan", 568, 0, 0, "祖阿曼"},      {"TOCtitan", 649, 0, 0, "十字军"},
    {"ZUGtitan", 309, 0, 0, "祖格"},       {"NAXXtitan", 533, 0, 0, "纳克萨玛斯"},
    {"OStitan", 615, 0, 0, "黑曜石"},      {"EOEtitan", 616, 0, 0, "永恒"},
    {"SSCtitan", 548, 0, 0, "毒蛇"},       {"TKtitan", 550, 0, 0, "风暴"},
    {"MCtitan", 409, 0, 0, "熔火"},        {"VOAtitan", 624, 0, 0, "宝库"},
    {"Doomwalker", 119, 0, 0, "末日行者"}, {"DoomLordKazzak", 118, 0, 0, "末日领主"},
    {"Lanlongtitan", 116, 0, 0, "蓝龙"},   {"Kazaketitan", 117, 0, 0, "卡扎克"},
};

constexpr RaidRow kMopRaids[] = {
    {"SOO", 1136},
    {"TOT", 1098},
    {"TES", 996},
    {"HOF", 1009},
    {"MSV", 1008},
    {"DS", 967},
    {"FL", 720},
    {"BOT", 671},
    {"BWD", 669},
    {"TOF", 754},
    {"25BH", 757, 25},
    {"10BH", 757, 10},
    {"25RS", 724, 25, 0, "25红玉"},
    {"10RS", 724, 10, 0, "10红玉"},
    {"25ICC", 631, 25, 0, "25冰冠"},
    {"10ICC", 631, 10, 0, "10冰冠"},
    {"25TOC", 649, 25, 0, "25十字军"},
    {"10TOC", 649, 10, 0, "10十字军"},
    {"25OL", 249, 25, 0, "25黑龙"},
    {"10OL", 249, 10, 0, "10黑龙"},
    {"25ULD", 603, 25, 0, "25奥杜尔"},
    {"10ULD", 603, 10, 0, "10奥杜尔"},
    {"25NAXX", 533, 25, 0, "25纳克"},
    {"10NAXX", 533, 10, 0, "10纳克"},
    {"25EOE", 616, 25, 0, "25蓝龙"},
    {"10EOE", 616, 10, 0, "10蓝龙"},
    {"25OS", 615, 25, 0, "25黑曜石"},
    {"10OS", 615, 10, 0, "10黑曜石"},
    {"25VOA", 624, 25, 0, "25宝库"},
    {"10VOA", 624, 10, 0, "10宝库"},
    {"SW", 580, 25, 0, "太阳井"},
    {"BT", 564, 25, 0, "黑庙"},
    {"HS", 534, 25, 0, "海山"},
    {"TK", 550, 25, 0, "风暴"},
    {"SSC", 548, 25, 0, "毒蛇"},
    {"GL", 565, 25, 0, "格鲁尔"},
    {"ML", 544, 25, 0, "玛胖"},
    {"ZA", 568, 10, 0, "祖阿曼"},
    {"KZ", 532, 10, 0, "卡拉赞"},
    {"PT", 585, 5, 0, "平台"},
    {"STK", 556, 5, 0, "塞泰克"},
    {"TAQ", 531, 40, 0, "安其拉"},
    {"AQL", 509, 20, 0, "废墟"},
    {"ZUG", 309, 20, 0, "祖格"},
    {"BWL", 469, 40, 0, "黑翼"},
    {"MC", 409, 40, 0, "熔火之心"},
};

constexpr RaidRow kForeverRaids[] = {
    {"OLforever", 249, 0, 0, "奥妮克希亚"},
    {"HSforever", -100, 0, 0, "海加尔峰"},
    {"BDforever", -100, 0, 0, "深穴"},
};

constexpr RaidRow kRetailRaids[] = {
    {"VA_M", 3004, 0, 16, "烈毒之渊·史诗"},      {"TG_M", 2987, 0, 233, "潮缚石窟·史诗"},
    {"VA_H", 3004, 0, 15, "烈毒之渊·英雄"},      {"TG_H", 2987, 0, 15, "潮缚石窟·英雄"},
    {"VA_N", 3004, 0, 14, "烈毒之渊·普通"},      {"TG_N", 2987, 0, 14, "潮缚石窟·普通"},
    {"Micosis_M", 1592, 0, 16, "孢陨幽境·史诗"}, {"VS_M", 2912, 0, 16, "虚影尖塔·史诗"},
    {"DR_M", 2939, 0, 16, "梦境裂隙·史诗"},      {"MQD_M", 2913, 0, 16, "进军奎尔丹纳斯·史诗"},
    {"Micosis_H", 1592, 0, 15, "孢陨幽境·英雄"}, {"VS_H", 2912, 0, 15, "虚影尖塔·英雄"},
    {"DR_H", 2939, 0, 15, "梦境裂隙·英雄"},      {"MQD_H", 2913, 0, 15, "进军奎尔丹纳斯·英雄"},
    {"Micosis_N", 1592, 0, 14, "孢陨幽境·普通"}, {"VS_N", 2912, 0, 14, "虚影尖塔·普通"},
    {"DR_N", 2939, 0, 14, "梦境裂隙·普通"},      {"MQD_N", 2913, 0, 14, "进军奎尔丹纳斯·普通"},
};

// ---- Detail rows, factions and currencies by profile ----

constexpr UpperRow kSodUpper[] = {
    {"profession", "alchemy", "炼金转化"},
    {"profession", "leatherworking", "制皮筛盐"},
    {"profession", "tailor", "裁缝洗布"},
};
constexpr UpperRow kVanillaUpper[] = {{"profession", "professionCD", "专业技能CD"}};
constexpr UpperRow kTbcUpper[] = {{"quest", "dayQuestCount"}};
constexpr UpperRow kTitanUpper[] = {
    {"quest", "week1"},         {"quest", "week2"},
    {"quest", "zhubao"},        {"quest", "cooking"},
    {"quest", "fish"},          {"quest", "holiday"},
    {"quest", "dayQuestCount"}, {"profession", "professionCD", "专业技能CD"},
};
constexpr UpperRow kMopUpper[] = {
    {"worldBoss", "worldBoss6"},
    {"worldBoss", "worldBoss5"},
    {"worldBoss", "worldBoss4"},
    {"worldBoss", "worldBoss3"},
    {"worldBoss", "worldBoss2"},
    {"worldBoss", "worldBoss1"},
    {"cloak", "chengpi"},
    {"quest", "shoucai"},
    {"quest", "cooking"},
    {"quest", "holiday"},
    {"profession", "professionCD", "专业技能CD"},
};

constexpr std::int64_t kVanillaFactions[] = {910, 609, 270, 749, 529, 59, 576};
constexpr std::int64_t kTbcFactions[] = {1077, 1012, 990,  967,  932, 934, 935, 1011, 989, 942,
                                         1038, 933,  1031, 1015, 970, 978, 946, 941,  947};
constexpr NamedId kTbcFactionNames[] = {
    {1012, "灰舌死誓者"},    {990, "流沙之鳞"},  {967, "紫罗兰之眼"}, {932, "奥尔多"},
    {934, "占星者"},         {935, "沙塔尔"},    {1011, "贫民窟"},    {989, "时光守护者"},
    {942, "塞纳里奥远征队"}, {1038, "奥格瑞拉"}, {933, "星界财团"},   {1031, "沙塔尔天空卫队"},
    {1015, "灵翼之龙"},      {970, "孢子村"},    {978, "库雷尼"},     {946, "荣耀堡"},
    {941, "玛格汉"},         {947, "萨尔玛"},
};
constexpr std::int64_t kTitanFactions[] = {1077, 270,  749,  1119, 1098, 1106,
                                           1090, 1091, 1104, 1105, 1073};
constexpr std::int64_t kMopFactions[] = {1359, 1492, 1435, 1341, 1269, 1270, 1337, 1271,
                                         1272, 1302, 1345, 1376, 1387, 1375, 1388};
constexpr NamedId kMopFactionNames[] = {
    {1341, "至尊天神"},       {1269, "金莲教"},     {1270, "影踪派"}, {1337, "卡拉克西"},
    {1271, "云端翔龙骑士团"}, {1272, "阡陌客"},     {1302, "垂钓翁"}, {1345, "游学者"},
    {1376, "神盾守备军"},     {1375, "统御先锋军"},
};
constexpr std::int64_t kForeverFactions[] = {2586, 2587, 2740};

constexpr NamedId kTbcCurrencies[] = {{1900}, {1901}};
constexpr NamedId kTitanCurrencies[] = {{3403}, {3406}, {61}, {81}, {241}, {161}, {1900}, {1901}};
constexpr NamedId kMopCurrencies[] = {
    {777},
    {396},
    {395},
    {3416, "至尊石聚簇"},
    {3414, "至尊石碎块"},
    {3350, "至尊石碎片"},
    {776},
    {752, "魔古命运符文"},
    {697, "长者的好运符"},
    {738, "次级好运护符"},
    {402, "铁掌徽记"},
    {515, "暗月"},
    {3407, "白金硬币"},
    {390, "征服点数"},
    {1901},
};
constexpr NamedId kRetailCurrencies[] = {
    {3446, "神话迷雾纹章"},     {3445, "英雄迷雾纹章"},     {3444, "勇士迷雾纹章"},
    {3443, "老兵迷雾纹章"},     {3442, "冒险者迷雾纹章"},   {3509, "潮汐火花尘"},
    {3465, "毒疫法力涌流"},     {3418, "星云虚空核心"},     {3546, "盘绕丝线"},
    {3448, "腐蚀之币"},         {3347, "史诗曦光纹章"},     {3345, "英雄曦光纹章"},
    {3343, "勇士曦光纹章"},     {3341, "老兵曦光纹章"},     {3383, "冒险者曦光纹章"},
    {3378, "曦光魔力涌动"},     {3212, "光耀星火尘"},       {3310, "宝箱钥匙碎片"},
    {3028, "修复的宝箱钥匙"},   {3266, "裁缝匠人活力药剂"}, {3265, "剥皮匠人活力药剂"},
    {3264, "采矿匠人活力药剂"}, {3263, "制皮匠人活力药剂"}, {3262, "珠宝匠人活力药剂"},
    {3261, "铭文匠人活力药剂"}, {3260, "采药匠人活力药剂"}, {3259, "工程匠人活力药剂"},
    {3258, "附魔匠人活力药剂"}, {3257, "锻造匠人活力药剂"}, {3256, "炼金匠人活力药剂"},
    {3400, "纯净虚空样本"},     {3392, "苦痛残迹"},         {3385, "辉光尘埃"},
    {3379, "充盈奥能"},         {3377, "纯粹丰饶之物"},     {3376, "敦敦碎片"},
    {3373, "垂钓者珍珠"},       {3316, "虚光泥灰岩"},       {3319, "暮刃徽记"},
};
constexpr NamedId kForeverCurrencies[] = {
    {3469, "褪色的安德麦雷亚尔"}, {3402, "商人青睐"}, {1792, "荣誉点数"},
    {3468, "等级点数"},           {515, "暗月奖券"},
};

// ---- Defaults by profile ----

constexpr std::string_view kRetailUpperDefaults[] = {"TG_H", "TG_M", "VA_H", "VA_M"};
constexpr std::string_view kVanillaUpperDefaults[] = {"MC",  "OL",  "AQL",  "BWL",
                                                      "TAQ", "ZUG", "NAXX", "professionCD"};
constexpr std::string_view kSodUpperDefaults[] = {"SC",    "TCV",    "TTS",    "MCsod",
                                                  "OLsod", "BWLsod", "ZUGsod", "professionCD"};
constexpr std::string_view kTbcUpperDefaults[] = {"GL", "KZ", "ML", "TK", "SSC"};
constexpr std::string_view kTitanUpperDefaults[] = {
    "week1",    "week2",    "SWtitan",   "ZAtitan",    "holiday",    "TOCtitan",    "ULDtitan",
    "VOAtitan", "ZUGtitan", "NAXXtitan", "faction270", "faction749", "professionCD"};
constexpr std::string_view kMopUpperDefaults[] = {"SOO",         "chengpi",     "holiday",
                                                  "worldBoss5",  "worldBoss6",  "faction1359",
                                                  "faction1492", "professionCD"};
constexpr std::string_view kForeverUpperDefaults[] = {"BDforever",   "HSforever",   "OLforever",
                                                      "faction2586", "faction2587", "faction2740"};

constexpr std::int64_t kRetailCurrencyDefaults[] = {3341, 3343, 3345, 3347, 3383, 3418, 3442, 3443,
                                                    3444, 3445, 3446, 3448, 3465, 3509, 3546};
constexpr std::int64_t kTitanCurrencyDefaults[] = {3403, 3406, 1901};
constexpr std::int64_t kTbcCurrencyDefaults[] = {1900, 1901};
constexpr std::int64_t kMopCurrencyDefaults[] = {776, 777, 3416, 395, 396, 738};
constexpr std::int64_t kForeverCurrencyDefaults[] = {1792, 3402, 3469};

constexpr CatalogueProfile kProfiles[] = {
    {"IsForever",
     kForeverRaids,
     {},
     kForeverFactions,
     {},
     kForeverCurrencies,
     kForeverUpperDefaults,
     kForeverCurrencyDefaults},
    {"IsRetail",
     kRetailRaids,
     {},
     {},
     {},
     kRetailCurrencies,
     kRetailUpperDefaults,
     kRetailCurrencyDefaults},
    {"IsTitan",
     kTitanRaids,
     kTitanUpper,
     kTitanFactions,
     {},
     kTitanCurrencies,
     kTitanUpperDefaults,
     kTitanCurrencyDefaults},
    {"IsTBC", kTbcRaids, kTbcUpper, kTbcFactions, kTbcFactionNames, kTbcCurrencies,
     kTbcUpperDefaults, kTbcCurrencyDefaults},
    {"IsMOP", kMopRaids, kMopUpper, kMopFactions, kMopFactionNames, kMopCurrencies,
     kMopUpperDefaults, kMopCurrencyDefaults},
    {"IsVanilla_60",
     kVanillaRaids,
     kVanillaUpper,
     kVanillaFactions,
     {},
     {},
     kVanillaUpperDefaults,
     {}},
    {"IsVanilla_Sod", kSodRaids, kSodUpper, {}, {}, {}, kSodUpperDefaults, {}},
};

// ---- Names ----

constexpr NamedId kRaidNames[] = {
    {603, "奥杜尔"},     {580, "太阳井"},        {568, "祖阿曼"},    {649, "十字军"},
    {309, "祖格"},       {533, "纳克萨玛斯"},    {615, "黑曜石"},    {616, "永恒之眼"},
    {548, "毒蛇神殿"},   {550, "风暴要塞"},      {409, "熔火之心"},  {624, "阿尔卡冯的宝库"},
    {249, "黑龙"},       {469, "黑翼之巢"},      {531, "安其拉"},    {509, "安其拉废墟"},
    {564, "黑暗神殿"},   {534, "海加尔山"},      {565, "格鲁尔"},    {544, "玛瑟里顿"},
    {532, "卡拉赞"},     {1136, "决战奥格瑞玛"}, {1098, "雷电王座"}, {996, "永春台"},
    {1009, "恐惧之心"},  {1008, "魔古山宝库"},   {119, "末日行者"},  {118, "末日领主"},
    {967, "巨龙之魂"},   {720, "火焰之地"},      {671, "暮光堡垒"},  {669, "黑翼血环"},
    {754, "四风王座"},   {757, "巴拉丁监狱"},    {724, "红玉圣殿"},  {631, "冰冠堡垒"},
    {585, "魔导师平台"}, {556, "塞泰克大厅"},
};

constexpr NamedId kCurrencyNames[] = {
    {3403, "泰坦余烬"},      {3406, "泰坦碎片"},  {1901, "荣誉点数"}, {1900, "竞技场点数"},
    {61, "珠宝日常"},        {81, "烹饪日常"},    {241, "冠军徽记"},  {161, "岩石守卫者的碎片"},
    {396, "勇气点数"},       {395, "正义点数"},   {341, "寒冰纹章"},  {301, "凯旋纹章"},
    {221, "征服纹章"},       {102, "勇气纹章"},   {101, "英雄纹章"},  {29434, "公正徽章"},
    {45038, "瓦兰奈尔碎片"}, {50274, "影霜碎片"}, {776, "战争徽记"},  {777, "永恒铸币"},
};

constexpr NamedId kFactionNames[] = {
    {1077, "破碎残阳"},       {270, "赞达拉部族"},          {749, "海达希亚"},
    {1119, "霍迪尔之子"},     {1098, "黑锋骑士团"},         {1106, "银色北伐军"},
    {1090, "肯瑞托"},         {1091, "龙眠联军"},           {1104, "狂心氏族"},
    {1105, "神谕者"},         {1073, "卡鲁亚克"},           {1359, "黑王子"},
    {1492, "皇帝少昊"},       {1435, "影踪突袭营"},         {1387, "肯瑞托远征军"},
    {1388, "夺日者先锋军"},   {910, "诺兹多姆的子嗣"},      {609, "塞纳里奥议会"},
    {529, "银色黎明"},        {59, "瑟银兄弟会"},           {576, "木喉要塞"},
    {2586, "艾泽拉斯贸易局"}, {2587, "杜隆塔尔后勤补给局"}, {2740, "肯瑞托"},
};

constexpr NamedKey kQuestNames[] = {
    {"week1", "周常"},    {"week2", "祖格周常"},     {"gamma", "泰坦"},
    {"heroe", "英雄"},    {"zhubao", "珠宝日常"},    {"cooking", "烹饪日常"},
    {"fish", "钓鱼日常"}, {"holiday", "节日本"},     {"dayQuestCount", "日常数量"},
    {"shoucai", "收菜"},  {"huiguweek", "灰谷日常"},
};

constexpr NamedKey kWorldBosses[] = {
    {"worldBoss6", "野牛人"},   {"worldBoss5", "四天神"}, {"worldBoss4", "乌达斯塔"},
    {"worldBoss3", "暴风领主"}, {"worldBoss2", "怒之煞"}, {"worldBoss1", "炮舰"},
};

// ---- Preferred orders by flavour ----

// The retail order is the catalogue's own currency order.
constexpr auto kRetailCurrencyOrder = [] {
    std::array<std::int64_t, std::size(kRetailCurrencies)> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = kRetailCurrencies[i].id;
    return ids;
}();
constexpr std::int64_t kForeverCurrencyOrder[] = {3469, 3402, 1792, 3468, 515};
constexpr std::int64_t kTitanCurrencyOrder[] = {3403, 3406, 61, 81, 241, 161, 1900, 1901};
constexpr std::int64_t kAnniversaryCurrencyOrder[] = {29434, 1900, 1901};
constexpr std::int64_t MOP_CURRENCY_ORDER[] = {777, 396, 395, 256883, 247796, 3416, 3414, 3350, 776,
                                               752, 697, 738, 402,    515,    3407, 390,  1901};
constexpr std::int64_t kEraCurrencyOrder[] = {22726, 226404, 221262, 221365, 3469,
                                              3402,  1792,   3468,   515};

constexpr std::string_view kTitanQuestOrder[] = {"week1", "week2",   "zhubao",       "cooking",
                                                 "fish",  "holiday", "dayQuestCount"};
constexpr std::string_view kAnniversaryQuestOrder[] = {"dayQuestCount"};
constexpr std::string_view kClassicQuestOrder[] = {"shoucai", "cooking", "holiday"};
constexpr std::string_view kEraQuestOrder[] = {"huiguweek"};

constexpr std::int64_t kTitanFactionOrder[] = {1077, 270,  749,  1119, 1098, 1106,
                                               1090, 1091, 1104, 1105, 1073};
constexpr std::int64_t kAnniversaryFactionOrder[] = {1077, 1012, 990, 967,  932, 934,  935,
                                                     1011, 989,  942, 1038, 933, 1031, 1015,
                                                     970,  978,  946, 941,  947};
constexpr std::int64_t kEraFactionOrder[] = {910, 609, 270, 749, 529, 59, 576, 2586, 2587};
constexpr std::int64_t kClassicFactionOrder[] = {1359, 1492, 1387, 1376, 1388, 1375, 1435, 1341,
                                                 1269, 1270, 1337, 1271, 1272, 1302, 1345};

template <typename Row, std::size_t N>
std::optional<std::string_view> find_name(const Row (&rows)[N], std::int64_t id) {
    for (const Row& r : rows) {
        if (r.id == id) return r.name;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::string_view> find_name(const NamedKey (&rows)[N], std::string_view key) {
    for (const NamedKey& r : rows) {
        if (r.key == key) return r.name;
    }
    return std::nullopt;
}

}  // namespace

std::span<const CatalogueProfile> catalogue_profiles() { return kProfiles; }

const CatalogueProfile* find_profile(std::string_view name) {
    for (const CatalogueProfile& p : kProfiles) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::optional<std::string_view> raid_name(std::int64_t id) { return find_name(kRaidNames, id); }
std::optional<std::string_view> currency_name(std::int64_t id) {
    return find_name(kCurrencyNames, id);
}
std::optional<std::string_view> faction_name(std::int64_t id) {
    return find_name(kFactionNames, id);
}
std::optional<std::string_view> quest_name(std::string_view key) {
    return find_name(kQuestNames, key);
}
std::optional<std::string_view> world_boss_name(std::string_view key) {
    return find_name(kWorldBosses, key);
}
std::span<const NamedKey> world_bosses() { return kWorldBosses; }

std::span<const std::int64_t> currency_order(std::string_view version) {
    if (version == "retail") return kRetailCurrencyOrder;
    if (version == "forever") return kForeverCurrencyOrder;
    if (version == "titan") return kTitanCurrencyOrder;
    if (version == "anniversary") return kAnniversaryCurrencyOrder;
    if (version == "classic") return MOP_CURRENCY_ORDER;
    if (version == "era") return kEraCurrencyOrder;
    return {};
}

std::span<const std::int64_t> faction_order(std::string_view version) {
    if (version == "titan") return kTitanFactionOrder;
    if (version == "anniversary") return kAnniversaryFactionOrder;
    if (version == "era") return kEraFactionOrder;
    if (version == "classic") return kClassicFactionOrder;
    return {};
}

std::span<const std::string_view> quest_order(std::string_view version) {
    if (version == "titan") return kTitanQuestOrder;
    if (version == "anniversary") return kAnniversaryQuestOrder;
    if (version == "classic") return kClassicQuestOrder;
    if (version == "era") return kEraQuestOrder;
    return {};
}

}  // namespace varnel::overview
