/*
 * Plays scripted ads in place of a real network: calls are recorded, and answers come back as
 * timed events to one listener. Settings supply a script for the network and for single
 * placements, and the derived providers turn its outcomes into their own events through a mapping
 * function. A shown ad lives in shown_ until its last scripted outcome fires or a tap on the cover
 * ends it early. Timer callbacks hold a weak reference to alive_ and check it before touching the
 * object.
 */
#include "engine/plugins/ads/AdStandIn.hpp"

#include <algorithm>
#include <sstream>

#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"
#include "engine/input/Input.hpp"

namespace engine::ads {

// State of one shown ad. The shown_ member owns it while the timers hold weak references, so a
// callback that comes after the ad has ended finds nothing to do.
struct AdStandIn::Pending {
  std::string placement;
  std::vector<std::pair<std::string, double>> events;  // outcome and its delay from show
  std::function<AdEvent(const std::string&)> mapEvent;
  std::vector<TimerHandle> timers;
  int left = 0;
  std::weak_ptr<display::Group> cover;  // window mode: the ad on screen
};

// Overlays j on base: a key that is missing or of the wrong type leaves the base value, and
// negative delays become 0.
AdScript AdScript::fromJson(const nlohmann::json& j, AdScript base) {
  if (!j.is_object()) return base;
  if (auto it = j.find("ready"); it != j.end() && it->is_boolean()) base.ready = it->get<bool>();
  if (auto it = j.find("outcome"); it != j.end() && it->is_string()) {
    base.outcome = it->get<std::string>();
  }
  if (auto it = j.find("delayMs"); it != j.end() && it->is_number()) {
    base.delayMs = std::max(0.0, it->get<double>());
  }
  if (auto it = j.find("lateMs"); it != j.end() && it->is_number()) {
    base.lateMs = std::max(0.0, it->get<double>());
  }
  if (auto it = j.find("loadFails"); it != j.end() && it->is_boolean()) {
    base.loadFails = it->get<bool>();
  }
  return base;
}

AdStandIn::AdStandIn(Runtime& runtime, std::string network)
    : runtime_(runtime), network_(std::move(network)), alive_(std::make_shared<bool>(true)) {
  cover_ = !runtime_.options().headless;
  const auto& settings = runtime_.options().settings;
  if (!settings.is_object()) return;
  auto ads = settings.find("ads");
  if (ads == settings.end() || !ads->is_object()) return;
  if (auto c = ads->find("cover"); c != ads->end() && c->is_boolean()) cover_ = c->get<bool>();
  auto mine = ads->find(network_);
  if (mine == ads->end() || !mine->is_object()) return;
  // The network default must be read before the placements, because each placement starts from it.
  // With delayMs 500 on the network and only an outcome on a placement, that placement still waits
  // 500.
  default_ = AdScript::fromJson(*mine, default_);
  if (auto pl = mine->find("placements"); pl != mine->end() && pl->is_object()) {
    for (const auto& [id, s] : pl->items())
      scripts_[id] = AdScript::fromJson(s, default_);
  }
}

AdStandIn::~AdStandIn() {
  *alive_ = false;
  // Both timer lists hold callbacks that capture this, so both are cancelled here.
  for (auto h : timers_)
    runtime_.timers().cancel(h);
  if (shown_) {
    for (auto h : shown_->timers)
      runtime_.timers().cancel(h);
  }
}

void AdStandIn::setScript(const std::string& placement, AdScript script) {
  scripts_[placement] = std::move(script);
}

// Placement scripts already stored keep the values they were built with; this affects only
// placements without a script of their own.
void AdStandIn::setDefaultScript(AdScript script) {
  default_ = std::move(script);
}

AdScript AdStandIn::script(const std::string& placement) const {
  auto it = scripts_.find(placement);
  return it == scripts_.end() ? default_ : it->second;
}

// An empty arg matches calls with whatever argument.
int AdStandIn::count(const std::string& op, const std::string& arg) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const AdCall& c) {
    return c.op == op && (arg.empty() || c.arg == arg);
  }));
}

void AdStandIn::record(std::string op, std::string arg, bool testMode) {
  calls_.push_back(AdCall{std::move(op), std::move(arg), testMode});
}

void AdStandIn::deliver(const AdEvent& event) {
  if (!listener_) return;
  auto listener = listener_;  // the listener may replace itself
  runtime_.guard("ads", [&] { listener(event); });
}

void AdStandIn::emitLater(AdEvent event, double delayMs) {
  std::weak_ptr<bool> alive = alive_;
  auto h = runtime_.timers().performWithDelay(delayMs, [this, alive, event](const TimerEvent&) {
    if (alive.expired()) return;
    deliver(event);
  });
  // Handles of timers that have run are dropped on each call, so the list stays as long as the
  // number of waiting events.
  std::erase_if(timers_, [this](TimerHandle t) { return !runtime_.timers().pending(t); });
  timers_.push_back(h);
}

void AdStandIn::playOutcome(const std::string& placement,
                            std::function<AdEvent(const std::string&)> mapEvent) {
  AdScript s = script(placement);
  auto pending = std::make_shared<Pending>();
  pending->placement = placement;
  pending->mapEvent = std::move(mapEvent);
  std::stringstream in(s.outcome);
  std::string token;
  // Each comma-separated token becomes one event after its spaces are trimmed. For "completed,
  // late" with delayMs 500 and lateMs 3000, "completed" is reported at 500 and again at 3000; left
  // starts at 2, so the ad counts as showing until the second.
  while (std::getline(in, token, ',')) {
    token.erase(0, token.find_first_not_of(' '));
    token.erase(token.find_last_not_of(' ') + 1);
    if (token == "late") {
      pending->events.emplace_back("completed", s.lateMs);
    } else if (token == "completed" || token == "skipped" || token == "failed") {
      pending->events.emplace_back(token, s.delayMs);
    }
    // "never" and anything unknown: nothing is ever reported.
  }
  ++showing_;
  if (pending->events.empty()) return;  // stays showing forever
  pending->left = static_cast<int>(pending->events.size());
  shown_ = pending;
  if (cover_) showCover(*pending);
  std::weak_ptr<bool> alive = alive_;
  // A strong reference here would let the timers keep the ad alive after finishShown() has
  // released it.
  std::weak_ptr<Pending> weak = pending;
  for (std::size_t i = 0; i < pending->events.size(); ++i) {
    auto [name, delay] = pending->events[i];
    pending->timers.push_back(runtime_.timers().performWithDelay(
        delay, [this, alive, weak, name = name](const TimerEvent&) {
          if (alive.expired()) return;
          auto p = weak.lock();
          if (!p) return;
          AdEvent ev = p->mapEvent(name);
          // The counters, shown_ and the cover are settled before the event goes out, so a
          // listener that shows the next ad from its callback finds this one closed.
          if (--p->left == 0) {
            --showing_;
            // Another show may have taken over shown_ in the meantime, and that ad must stay.
            if (shown_ == p) shown_.reset();
            if (auto c = p->cover.lock()) c->removeSelf();
          }
          deliver(ev);
        }));
  }
}

void AdStandIn::showCover(Pending& pending) {
  // A plain full-screen "ad": it plays for the scripted time; a tap skips it.
  namespace ed = display;
  auto& d = runtime_.service<ed::Display>();
  auto g = ed::newGroup(d.overlay());
  g->setName("adStandIn");
  auto bg =
      ed::newRect(*g, d.contentCenterX(), d.contentCenterY(), d.contentWidth(), d.contentHeight());
  bg->setFillColor(0.1, 0.1, 0.18, 1);
  ed::TextOptions t;
  t.parent = g;
  t.text = network_ + " ad: " + pending.placement + "\n\ntap to skip";
  t.x = d.contentCenterX();
  t.y = d.contentCenterY();
  t.fontSize = 64;
  t.align = ed::TextAlign::Center;
  ed::newText(t);
  std::weak_ptr<bool> alive = alive_;
  bg->addTouchListener([this, alive](const input::TouchEvent& e) {
    // Only the end of a touch skips the ad; earlier phases are ignored.
    if (e.phase == "ended" && !alive.expired()) finishShown(true);
    return true;
  });
  bg->addTapListener([](const input::TapEvent&) { return true; });
  // Held weakly, so lock() gives null once the group is gone and nothing is removed twice.
  pending.cover = g;
}

// Ends the ad on screen ahead of its script and reports a single outcome; without one it does
// nothing. The remaining timers are cancelled first, or their outcomes would arrive as well. The
// local p keeps the state alive after shown_ is reset, since the cover and mapEvent are still
// needed.
void AdStandIn::finishShown(bool skipped) {
  auto p = shown_;
  if (!p) return;
  for (auto h : p->timers)
    runtime_.timers().cancel(h);
  shown_.reset();
  --showing_;
  if (auto c = p->cover.lock()) c->removeSelf();
  deliver(p->mapEvent(skipped ? "skipped" : "completed"));
}

}  // namespace engine::ads
