/*
 * Holds fixed price tables for plans, traffic packs and per-app unlimited options, publishes them
 * as a catalogue, and prices a selection against them. quoteTariff checks every field of the
 * request before any pricing, so a reply carries either a full itemised quote or a single 400
 * error naming the first bad field. Lookups are linear scans over the small constexpr arrays that
 * match the code exactly. The quote's total is the sum of its item amounts, all in whole rubles
 * per month.
 */
#include "tariffs.h"

#include <algorithm>
#include <set>

namespace vantrel::devstack {
namespace {

struct TrafficPack {
    const char *code;
    // Zero marks the unlimited pack: the catalogue shows null for it, and the quote charges no
    // extra traffic on it.
    int includedGb;  // 0 = unlimited
    int price;
};

struct AppOption {
    const char *code;
    const char *title;
    int price;
};

// Order matters: trialPlan returns the first entry.
constexpr PlanDefinition kPlans[] = {
    {"trial", "Trial", 14, 0},
    {"standard", "Standard", 30, 299},
};

constexpr TrafficPack kPacks[] = {
    {"gb5", 5, 99}, {"gb20", 20, 199}, {"gb50", 50, 299}, {"gb150", 150, 449}, {"gb350", 350, 649}, {"unlimited", 0, 899},
};

constexpr AppOption kApps[] = {
    {"youtube", "YouTube", 49}, {"telegram", "Telegram", 29}, {"tiktok", "TikTok", 39},   {"instagram", "Instagram", 39},
    {"discord", "Discord", 29}, {"steam", "Steam", 49},       {"netflix", "Netflix", 59},
};

// Price of each gigabyte asked for beyond a limited pack's included amount.
constexpr int kExtraGbPrice = 9;
constexpr int kExtraDevicePrice = 79;
constexpr int kDedicatedIpPrice = 149;
// These bounds are echoed in the catalogue and enforced by quoteTariff, whose error texts spell
// out 800 and 5, so the two must change together.
constexpr int kMaxTrafficGb = 800;
constexpr int kMaxDevices = 5;

const TrafficPack *findPack(const std::string &code) {
    for (const auto &pack : kPacks)
        if (code == pack.code) return &pack;
    return nullptr;
}

const AppOption *findApp(const std::string &code) {
    for (const auto &app : kApps)
        if (code == app.code) return &app;
    return nullptr;
}

// Rejects non-integers, including 3.0 parsed as a float, and compares as long long so that a huge
// integer fails the range instead of overflowing int.
bool integerIn(const Json &value, int low, int high) {
    return value.is_number_integer() && value.get<long long>() >= low && value.get<long long>() <= high;
}

}  // namespace

const PlanDefinition *findPlan(const std::string &code) {
    for (const auto &plan : kPlans)
        if (code == plan.code) return &plan;
    return nullptr;
}

const PlanDefinition &trialPlan() {
    return kPlans[0];
}

Reply tariffCatalog() {
    Json packs = Json::array();
    for (const auto &pack : kPacks)
        packs.push_back(
            Json{{"code", pack.code}, {"includedGb", pack.includedGb ? Json(pack.includedGb) : Json(nullptr)}, {"price", pack.price}});
    Json apps = Json::array();
    for (const auto &app : kApps) apps.push_back(Json{{"code", app.code}, {"title", app.title}, {"price", app.price}});
    Json plans = Json::array();
    for (const auto &plan : kPlans)
        plans.push_back(Json{{"code", plan.code}, {"name", plan.name}, {"days", plan.days}, {"price", plan.price}});
    return okReply(Json{{"catalog", Json{{"currency", "RUB"},
                                         {"period", "month"},
                                         {"plans", plans},
                                         {"trafficPacks", packs},
                                         {"unlimitedApps", apps},
                                         {"extraGbPrice", kExtraGbPrice},
                                         {"trafficGb", Json{{"min", 1}, {"max", kMaxTrafficGb}}},
                                         {"devices", Json{{"min", 1}, {"max", kMaxDevices}, {"extraDevicePrice", kExtraDevicePrice}}},
                                         {"dedicatedIpPrice", kDedicatedIpPrice}}}});
}

Reply quoteTariff(const Json &body) {
    if (!body.is_object()) return errorReply(400, "quote body must be an object");
    const TrafficPack *pack = findPack(textOf(body, "trafficPack"));
    if (!pack) return errorReply(400, "unknown trafficPack");
    // A missing field becomes a null Json, which every following check rejects as a wrong type.
    const Json trafficGb = body.value("trafficGb", Json());
    if (!integerIn(trafficGb, 1, kMaxTrafficGb)) return errorReply(400, "trafficGb must be an integer from 1 to 800");
    const Json devices = body.value("devices", Json());
    if (!integerIn(devices, 1, kMaxDevices)) return errorReply(400, "devices must be an integer from 1 to 5");
    const Json dedicatedIp = body.value("dedicatedIp", Json());
    if (!dedicatedIp.is_boolean()) return errorReply(400, "dedicatedIp must be a boolean");
    const Json appsJson = body.value("unlimitedApps", Json());
    if (!appsJson.is_array()) return errorReply(400, "unlimitedApps must be a list");
    // A set, so a repeated app is charged once and the echoed list comes back sorted and without
    // duplicates.
    std::set<std::string> apps;
    for (const auto &app : appsJson) {
        if (!app.is_string() || !findApp(app.get<std::string>())) return errorReply(400, "unknown app in unlimitedApps: " + app.dump());
        apps.insert(app.get<std::string>());
    }

    Json items = Json::array();
    const auto item = [&](const std::string &code, const std::string &title, int amount) {
        items.push_back(Json{{"code", code}, {"title", title}, {"amount", amount}});
    };
    item(std::string("pack_") + pack->code, std::string("Traffic pack ") + pack->code, pack->price);
    // Example: pack gb20 with trafficGb 35 gives 15 extra GB at 9 each, an item of 135; a
    // trafficGb of 20 or less gives no item.
    const int extraGb = pack->includedGb ? std::max(0, trafficGb.get<int>() - pack->includedGb) : 0;
    if (extraGb > 0) item("extra_traffic", std::to_string(extraGb) + " GB over the pack", extraGb * kExtraGbPrice);
    for (const auto &app : apps) item("app_" + app, std::string(findApp(app)->title) + " unlimited", findApp(app)->price);
    if (devices.get<int>() > 1)
        item("extra_devices", std::to_string(devices.get<int>() - 1) + " extra devices", (devices.get<int>() - 1) * kExtraDevicePrice);
    if (dedicatedIp.get<bool>()) item("dedicated_ip", "Dedicated IP", kDedicatedIpPrice);
    // Continuing the example with youtube, 3 devices and a dedicated IP: 199 + 135 + 49 + 158 +
    // 149 = 690.
    int total = 0;
    for (const auto &entry : items) total += entry["amount"].get<int>();

    return okReply(Json{{"currency", "RUB"},
                        {"period", "month"},
                        {"trafficPack", pack->code},
                        {"trafficGb", trafficGb},
                        {"unlimitedApps", Json(apps)},
                        {"devices", devices},
                        {"dedicatedIp", dedicatedIp},
                        {"items", items},
                        {"total", total}});
}

}  // namespace vantrel::devstack
