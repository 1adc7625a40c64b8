/*
 * Puts up full-screen busy indicators and tracks them in a list. new_ builds a group with an
 * input-blocking backdrop, adds a looping skeleton effect, starts its updates and appends the
 * spinner to the list. The list shares ownership, so a spinner object lives at least until
 * removeAllInstance clears it, even if its display parts went earlier through removeSelf.
 */
#include "scripts/class/spinnerClass.hpp"

#include "CustomConfig.hpp"

namespace client {
namespace {

namespace display = engine::display;

const RegisterModule kModule(spinnerModule::kPath,
                             [] { return std::make_shared<spinnerModule>(); });

struct Look {
  const char* name;
  const char* folder;
  const char* animation;
};
// Folder and name together locate the files, as in images/spine_assets/loading/loadingbar.json,
// and the last entry must be an animation in that skeleton.
constexpr Look kDefault{"spinner", "images/spine_assets/progress_circle/", "progress2"};
constexpr Look kLoading{"loadingbar", "images/spine_assets/loading/", "loading"};

double number(const nlohmann::json& o, const char* key, double fallback) {
  return o.is_object() && o.contains(key) && o[key].is_number() ? o[key].get<double>() : fallback;
}
bool flag(const nlohmann::json& o, const char* key) {
  // Only a real boolean true counts; 1 or "true" reads as false.
  return o.is_object() && o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

}  // namespace

spinnerClass::spinnerClass() = default;

// The live instance the registry answers is the last spinner made.
spinnerModule::spinnerModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return getInstace(); }) {}

spinnerModule& spinnerModule::get() {
  return *modules().require<spinnerModule>(kPath);
}

void spinnerClass::removeSelf() {
  // The effect's frame listener owns the effect, so resetting the pointer alone would not stop it.
  // Both pointers are cleared, so a second call does nothing.
  if (spine_) {
    spine_->destroySpine();
    spine_.reset();
  }
  if (group_) {
    group_->removeSelf();
    group_.reset();
  }
}

std::shared_ptr<spinnerClass> spinnerModule::new_(const nlohmann::json& options,
                                                  const std::shared_ptr<display::Group>& group) {
  auto& d = display::current();
  auto spinner = std::make_shared<spinnerClass>();
  spinner->group_ = display::newGroup(group ? display::Parent(group) : display::Parent(nullptr));
  auto backdrop = display::newRect(spinner->group_, d.contentCenterX(), d.contentCenterY(),
                                   d.contentWidth(), d.contentHeight());
  // nomask only makes the backdrop fainter, 0.01 instead of 0.1; input is blocked either way.
  backdrop->setFillColor(0, 0, 0, flag(options, "nomask") ? 0.01 : 0.1);
  backdrop->setHitTestable(true);
  backdrop->setName("spinner backdrop");
  backdrop->addTouchListener([](const engine::input::TouchEvent&) { return true; });
  backdrop->addTapListener([](const engine::input::TapEvent&) { return true; });
  const Look& look = flag(options, "loadingSpinner") ? kLoading : kDefault;
  spinner->spine_ = spineCustomLib::create({{"x", number(options, "x", d.contentCenterX())},
                                            {"y", number(options, "y", d.contentCenterY())},
                                            {"scale", number(options, "scale", 0.5)},
                                            {"name", look.name},
                                            {"filePath", look.folder}},
                                           spinner->group_);
  spinner->spine_->updateWorld();
  spinner->spine_->playAnimation({look.animation, true, {}});
  // The spinner is listed only after its effect has loaded, so a loading error that throws leaves
  // the list unchanged.
  list_.push_back(spinner);
  return spinner;
}

std::shared_ptr<spinnerClass> spinnerModule::getInstace() const {
  return list_.empty() ? nullptr : list_.back();
}

void spinnerModule::removeAllInstance() {
  // Spinners already removed one by one may still be listed, and removeSelf does nothing more for
  // them.
  for (auto& s : list_)
    s->removeSelf();
  list_.clear();
}

}  // namespace client
