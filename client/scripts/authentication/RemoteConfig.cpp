/*
 * Feeds remotely set values for ads and the rate-us prompt into the profile and into this object's
 * own fields. Off iOS, init starts the plug-in, intervalTime decides whether a fetch is due, and
 * apply reads the text values once the fetch answers. On iOS init does nothing, and
 * iosRemoteKeyFile takes the values from a JSON record instead. The two paths treat absent and
 * malformed values differently, so a change to one does not carry over to the other.
 */
#include "scripts/authentication/RemoteConfig.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/RemoteConfig.hpp>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace client {
namespace {

using fields::present;
using nlohmann::json;

const RegisterModule kModule(RemoteConfig::kPath, [] { return newClass<RemoteConfig>(); });

const Note note{"RemoteConfig"};

// Accepts JSON numbers only: 5 gives 5, while "5" and true give nothing.
std::optional<double> numberField(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

RemoteConfig::RemoteConfig(const Params& params) : BASE_CLASS("RemoteConfig", params) {
  if (engine::isIOS()) {
    firstTime_ = 1;
    secondTime_ = 1;
  }
}

::ProfileManager* RemoteConfig::profile() const {
  return find<ProfileManager>();
}

void RemoteConfig::init() {
  if (engine::isIOS()) return;
  if (!firebaseConfig) {
    auto& plugin = engine::Runtime::current().service<engine::providers::RemoteConfig>();
    if (!plugin.present() || !plugin.initialize()) {
      // Without a plug-in nothing is fetched; the values stay as they are.
      if (!initTried_) note("the remote-config plug-in did not start; values stay");
      initTried_ = true;
      return;
    }
    firebaseConfig = &plugin;
  }
  intervalTime();
}

void RemoteConfig::intervalTime() {
  auto* p = profile();
  if (!p) return;
  const double last = p->getTimerForRemoteConfig();
  const auto now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
  // A stored time of 0 means never fetched. Otherwise, with 1000 stored, the next fetch is due
  // once now reaches 1000 + kFetchIntervalSeconds.
  if (last == 0 || last + kFetchIntervalSeconds <= now) {
    getValues();
    // Stored when the fetch is asked for, not when it answers, so a failed fetch also waits out
    // the interval.
    p->setTimerForRemoteConfig(now);
  }
}

void RemoteConfig::getValues() {
  if (!firebaseConfig) {
    // Starting the plug-in here would call back into the throttle; one attempt per call.
    if (!initTried_) init();
    return;
  }
  // The success flag is ignored: apply runs either way and works with what getValue returns.
  firebaseConfig->fetch([this](bool) { apply(); });
}

void RemoteConfig::apply() {
  if (!firebaseConfig) return;
  // Empty text counts as absent, so both take the same default below.
  auto value = [this](const char* key) -> std::optional<std::string> {
    auto v = firebaseConfig->getValue(key);
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  if (auto v = value("show_rate_us")) {
    // Only 0 and 1 change the flag; another number or plain text leaves it as it was.
    auto n = fields::numberText(*v);
    if (n && *n == 0) showRateUs_ = false;
    if (n && *n == 1) showRateUs_ = true;
  }
  if (auto v = value("rate_us_first_delay")) {
    if (auto n = fields::numberText(*v)) firstTime_ = *n;
  }
  if (auto v = value("rate_us_second_delay")) {
    if (auto n = fields::numberText(*v)) secondTime_ = *n;
  }
  auto* p = profile();
  if (!p) return;
  {
    auto v = value("ads_shown_after");
    auto n = v ? fields::numberText(*v) : std::nullopt;
    // Absent and non-numeric values both become 1.
    p->setAddsShownGameCount(n.value_or(1));
  }
  {
    auto v = value("adds_Visibility");
    if (!v) {
      p->setAdds_Visibility(1);
    } else if (auto n = fields::numberText(*v)) {
      p->setAdds_Visibility(*n);
    } else {
      note("adds_Visibility is not a number; left unset");
    }
  }
  {
    // The setting is in seconds and the profile gets milliseconds: "20" gives 20000, an absent
    // value 15000 and text that is no number 2000.
    auto v = value("ad_time");
    if (!v) {
      p->setAd_time(15 * 1000);
    } else if (auto n = fields::numberText(*v)) {
      p->setAd_time(*n * 1000);
    } else {
      p->setAd_time(2000);
    }
  }
}

void RemoteConfig::iosRemoteKeyFile(const json& values) {
  // adds_Visibility acts as the gate for the whole record: without it even the rate-us values are
  // skipped.
  if (!values.is_object() || !present(values, "adds_Visibility")) return;
  auto* p = profile();
  if (p) {
    // Absent or null gives 1, but a value of another type leaves the profile's count unchanged,
    // unlike in apply.
    if (!values.contains("ads_shown_after") || values["ads_shown_after"].is_null()) {
      p->setAddsShownGameCount(1);
    } else if (auto n = numberField(values, "ads_shown_after")) {
      p->setAddsShownGameCount(*n);
    }
    if (auto n = numberField(values, "adds_Visibility")) p->setAdds_Visibility(*n);
    if (!values.contains("ad_time") || values["ad_time"].is_null()) {
      // An absent ad_time means 5000 ms here, against 15000 in apply.
      p->setAd_time(5 * 1000);
    } else if (auto n = numberField(values, "ad_time")) {
      p->setAd_time(*n * 1000);
    } else {
      p->setAd_time(2000);
    }
  }
  // The rate-us values live in this object, so they are taken even when there is no profile.
  if (auto n = numberField(values, "rate_us_first_delay")) firstTime_ = *n;
  if (auto n = numberField(values, "rate_us_second_delay")) secondTime_ = *n;
  if (present(values, "show_rate_us")) {
    auto n = numberField(values, "show_rate_us");
    // Only a numeric 0 hides the prompt; a present value of another kind, such as 2 or "0", turns
    // it on.
    showRateUs_ = !(n && *n == 0);
  }
}

}  // namespace client
