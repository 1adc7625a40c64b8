// The lives poll of the main menu: the account's lives record ({count, lastTime} as JSON text in
// its profile) refills one life per interval up to the maximum. The interval and the maximum
// are settable per server: state["lives"] = {"refillSeconds": 1800, "max": 5}.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr double kDefaultRefillSeconds = 1800;
constexpr int kDefaultMax = 5;
// How long the next heart takes to grow to where it stands now.
constexpr double kHeartMoveMs = 1000;

// Wall-clock seconds with a fraction. The system clock keeps a stored lastTime comparable after a
// restart, but it can also be set back, which the poll handles by checking for a time in the
// future.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Takes only numbers above zero; a missing, zero, negative or non-number setting gives the
// fallback. The poll divides by the interval, so zero must not get through.
double setting(const json& data, const char* key, double fallback) {
  auto it = data.find("lives");
  if (it == data.end() || !it->is_object() || !it->contains(key)) return fallback;
  const json& v = (*it)[key];
  return v.is_number() && v.get<double>() > 0 ? v.get<double>() : fallback;
}

json* accountOf(State& state, const std::string& uid) {
  json& all = state.data["accounts"];
  if (uid.empty() || !all.is_object()) return nullptr;
  auto it = all.find(uid);
  return it != all.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

void registerLivesRoutes(RouteTable& table) {
  table.add("connector.gameHandler.getLifeCountAndTime", [](Request& req) -> std::optional<json> {
    std::string uid = req.session ? req.session->uid() : std::string();
    if (req.body.is_object() && req.body.contains("uid") && req.body["uid"].is_string() &&
        !req.body["uid"].get<std::string>().empty()) {
      uid = req.body["uid"].get<std::string>();
    }
    json* a = accountOf(req.state, uid);
    if (!a) return json{{"code", 401}, {"error", "no such account"}};
    const double interval = setting(req.state.data, "refillSeconds", kDefaultRefillSeconds);
    const int max = static_cast<int>(setting(req.state.data, "max", kDefaultMax));
    const double now = nowSeconds();

    json& profile = (*a)["profile"];
    json life = json::object();
    if (profile.is_object() && profile.contains("life") && profile["life"].is_string()) {
      life = json::parse(profile["life"].get<std::string>(), nullptr, false);
      if (!life.is_object()) life = json::object();
    }
    // A missing or unreadable record starts at no lives and time 0, which below becomes now, so
    // the first life takes a whole interval.
    int count = life.contains("count") && life["count"].is_number() ? life["count"].get<int>() : 0;
    double last = life.contains("lastTime") && life["lastTime"].is_number()
                      ? life["lastTime"].get<double>()
                      : 0;
    // The count told at the last poll, so the reply carries both old (PL) and new (CL). On the
    // first poll it is the stored count before any refill.
    const int before = (*a).value("livesPolled", count);
    // While the lives are full the clock moves along with each poll, so time spent full earns
    // nothing once a life is used.
    if (count >= max) {
      last = now;
    } else {
      if (last <= 0 || last > now) last = now;
      const int gained = static_cast<int>(std::floor((now - last) / interval));
      if (gained > 0) {
        count = std::min(max, count + gained);
        // Moves the clock only by the intervals paid out, so the rest still counts. At 1800
        // seconds per life, 4000 seconds give 2 lives and leave 400 towards the next.
        last = count >= max ? now : last + gained * interval;
      }
    }
    life["count"] = count;
    life["lastTime"] = last;
    if (profile.is_object()) profile["life"] = life.dump();
    (*a)["livesPolled"] = count;

    // With those 400 seconds kept, 1400 are left: min 23, sec 20, and perc 22. Full lives give
    // zero time and 100 percent.
    const double left = count >= max ? 0 : std::max(0.0, last + interval - now);
    const int whole = static_cast<int>(std::ceil(left));
    const double perc = count >= max ? 100 : std::clamp((now - last) / interval * 100, 0.0, 100.0);
    return json{{"param",
                 {{"CL", count},
                  {"PL", before},
                  {"ML", max},
                  {"perc", std::floor(perc)},
                  {"tTP", kHeartMoveMs},
                  {"msg", "ok"},
                  {"min", whole / 60},
                  {"sec", whole % 60}}}};
  });
}

}  // namespace pictorio::server
