/*
 * Builds the winner banner from one text skeleton and four copies of a corner skeleton, all in one
 * group at the screen centre. Creating it starts no animation: the caller does that with
 * playAnimation, which runs the idle and then the own animation on each skeleton. The corners live
 * in a list of this class, so removal handles them here before the base class does the rest.
 */
#include "scripts/class/anim/winnerAnim.hpp"

namespace client {
namespace {
const RegisterModule kModule(winnerAnim::kPath, [] { return std::make_shared<ScreenModule>(); });

constexpr const char* kFolder = "images/spine_assets/winnerAnim/";

// "idle" then the own animation, once.
void chain(const std::shared_ptr<spineCustomLib>& s, const std::string& own) {
  // The callback is stored with the skeleton itself, so a strong pointer here could keep it alive
  // through its own callback.
  std::weak_ptr<spineCustomLib> weak = s;
  s->playAnimation({"idle", false, [weak, own] {
                      if (auto me = weak.lock()) me->playAnimation({own, false, {}});
                    }});
}
}  // namespace

std::shared_ptr<winnerAnim> winnerAnim::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<winnerAnim>();
  effect->group = engine::display::newGroup(group ? engine::display::Parent(group)
                                                  : engine::display::Parent(nullptr));
  // The blocker is added only when the caller sets rec.
  if (paramFlag(params, "rec")) effect->addBlocker(0.01);
  const double x = centerX(), y = centerY();
  effect->spine = spineCustomLib::create({{"x", x},
                                          {"y", y},
                                          {"scale", paramNumber(params, "scale", 1)},
                                          {"name", "youwintext"},
                                          {"filePath", kFolder},
                                          {"speed", 1.3}},
                                         effect->group);
  effect->spine->updateWorld(effect);
  // Default flips, mirrored, upside down, both.
  const std::pair<bool, bool> flips[4] = {
      {false, true}, {true, true}, {false, false}, {true, false}};
  // The corner art is one skeleton flipped four ways. The scale parameter applies to the text
  // alone; corners stay at 1.
  for (auto [fx, fy] : flips) {
    auto c = spineCustomLib::create({{"x", x},
                                     {"y", y},
                                     {"scale", 1},
                                     {"name", "cornereffect"},
                                     {"filePath", kFolder},
                                     {"speed", 1},
                                     {"flipx", fx},
                                     {"flipy", fy}},
                                    effect->group);
    c->updateWorld(effect);
    effect->corners.push_back(c);
  }
  return effect;
}

void winnerAnim::playAnimation() {
  if (spine) chain(spine, "you_win_animation");
  for (auto& c : corners)
    chain(c, "cornereffect");
}

void winnerAnim::removeSelf() {
  for (auto& c : corners)
    c->destroySpine();
  // Emptying the list means a repeated call finds no corner to destroy twice.
  corners.clear();
  AnimEffect::removeSelf();
}

}  // namespace client
