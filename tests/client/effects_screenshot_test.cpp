// Every skeletal effect plays and draws in a headless frame; the frames are kept as PNG files.
#include <engine/display/Display.hpp>
#include <filesystem>
#include <functional>

#include "assets_fixture.hpp"
#include "scripts/class/anim/buttonEffectAnim.hpp"
#include "scripts/class/anim/heartFill.hpp"
#include "scripts/class/anim/levelCompleted.hpp"
#include "scripts/class/anim/levelup.hpp"
#include "scripts/class/anim/menuTutorial.hpp"
#include "scripts/class/anim/picchangeAnim.hpp"
#include "scripts/class/anim/titleAnim.hpp"
#include "scripts/class/anim/titleChangeAnim.hpp"
#include "scripts/class/anim/winnerAnim.hpp"
#include "scripts/class/anim/wordGuess.hpp"
#include "scripts/class/spinnerClass.hpp"

namespace {

namespace display = engine::display;

// Each effect is judged by how many pixels it changes, not against a stored picture. The PNG files
// go to the temporary directory for a person to look at.
class EffectsScreenshot : public assets_test::AssetsTest {
 protected:
  EffectsScreenshot() {
    // Neither black nor white, so artwork in either colour counts as drawn.
    display().setBackground({0.2, 0.3, 0.5, 1});
    driver.advance(60000);
  }
  // Pixels that differ from the plain background.
  std::size_t drawnPixels() {
    display().renderFrame();
    std::size_t n = 0;
    // The mask compares the three low bytes and leaves out the top one.
    for (auto p : display().readPixels())
      n += (p & 0xFFFFFF) != (blank_ & 0xFFFFFF);
    return n;
  }
  // The plain colour is read from the first pixel before make runs, so the effect before must be
  // gone by then. The name becomes the file name, and a repeated name would overwrite the earlier
  // picture.
  void expectDraws(const std::string& name, double ms, const std::function<void()>& make) {
    SCOPED_TRACE(name);
    display().renderFrame();
    blank_ = display().readPixels().at(0);
    make();
    driver.advance(ms);
    // A low bar that shows something was drawn. EXPECT lets the remaining effects run after one
    // fails.
    EXPECT_GT(drawnPixels(), 500u);
    auto dir = std::filesystem::temp_directory_path() / "pictorio-effects";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(driver.screenshot(dir / (name + ".png")));
  }
  std::uint32_t blank_ = 0;
};

TEST_F(EffectsScreenshot, EveryEffectDraws) {
  const double cx = display().contentCenterX(), cy = display().contentCenterY();
  // Holds the effects so that they outlive the lambda that creates them and are still there when
  // the clock advances.
  std::vector<std::shared_ptr<client::AnimEffect>> keep;
  // Spinners are not in keep, as their module holds them, so they are removed through it.
  auto clear = [&] {
    for (auto& e : keep)
      e->removeSelf();
    keep.clear();
    client::spinnerModule::get().removeAllInstance();
    driver.advance(100);
  };
  expectDraws("buttonEffectAnim", 300, [&] { keep.push_back(client::buttonEffectAnim::create()); });
  clear();
  expectDraws("heartFill", 300, [&] { keep.push_back(client::heartFill::create()); });
  clear();
  expectDraws("levelCompleted", 400, [&] { keep.push_back(client::levelCompleted::create()); });
  clear();
  expectDraws("levelup", 1200, [&] {
    keep.push_back(client::levelup::create({{"level", 12}, {"previousLevel", 11}}, [] {}));
  });
  clear();
  expectDraws("titleAnim", 1200, [&] {
    keep.push_back(client::titleAnim::create({{"titleID", "T1"}}, [] {}));
  });
  clear();
  expectDraws("titleChangeAnim", 300, [&] { keep.push_back(client::titleChangeAnim::create()); });
  clear();
  expectDraws("picchangeAnim", 300, [&] { keep.push_back(client::picchangeAnim::create()); });
  clear();
  expectDraws("wordGuess-guessed", 1800, [&] {
    // The fields choose the variant: isGuessed, isDrawer and drawingNotGuessed each have their
    // own, and a word alone gives the one for a word not guessed.
    keep.push_back(client::wordGuess::create({{"isGuessed", true}, {"word", "APPLE"}}));
  });
  clear();
  expectDraws("wordGuess-drawer", 1800, [&] {
    keep.push_back(client::wordGuess::create({{"isDrawer", true}}));
  });
  clear();
  expectDraws("wordGuess-timesup", 1800, [&] {
    keep.push_back(client::wordGuess::create({{"drawingNotGuessed", true}}));
  });
  clear();
  expectDraws("wordGuess-notguessed", 1200, [&] {
    keep.push_back(client::wordGuess::create({{"word", "apple"}}));
  });
  clear();
  expectDraws("winnerAnim", 500, [&] {
    auto w = client::winnerAnim::create();
    // Unlike the other effects in keep, this one has to be started after it is created.
    w->playAnimation();
    keep.push_back(w);
  });
  clear();
  expectDraws("menuTutorial", 500, [&] { keep.push_back(client::menuTutorial::create({})); });
  clear();
  expectDraws("spinner", 300, [&] { client::spinnerModule::get().new_(); });
  clear();
  expectDraws("loadingSpinner", 300, [&] {
    client::spinnerModule::get().new_({{"loadingSpinner", true}});
  });
  clear();
  // Effects the game screen, the level map and the treasure chest play through the wrapper.
  struct Direct {
    const char* name;
    const char* folder;
    const char* animation;
    const char* skin;
  };
  // A null skin leaves the key out of the parameters altogether. The chest uses a different skin
  // for each animation, so all three are loaded.
  const Direct direct[] = {
      {"yourturn", "yourTurn", "blinkanimation", nullptr},
      {"Treasure", "treasure/anim", "treasure_shake", "treasurebox_1"},
      {"Treasure", "treasure/anim", "treasure_open", "treasurebox_3"},
      {"Treasure", "treasure/anim", "treasure_glow", "treasurebox_2"},
      {"popupglow", "treasure/anim", "treasure_final", nullptr},
  };
  for (const auto& d : direct) {
    std::shared_ptr<client::spineCustomLib> s;
    expectDraws(std::string(d.name) + "-" + d.animation, 400, [&] {
      nlohmann::json p{{"x", cx},
                       {"y", cy},
                       {"name", d.name},
                       {"filePath", std::string("images/spine_assets/") + d.folder + "/"}};
      if (d.skin) p["skin"] = d.skin;
      s = client::spineCustomLib::create(p);
      s->updateWorld();
      // The named animation starts from the callback of idle. The name is copied, while s is
      // captured by reference: a shared pointer held in the effect's own callback could keep the
      // effect alive for good. The reference is valid until this pass of the loop ends.
      s->playAnimation({"idle", false, [&s, a = std::string(d.animation)] {
                          s->playAnimation({a, a != "treasure_open", {}});
                        }});
    });
    // These effects are not in keep, so clear would not reach them; each is destroyed before the
    // next plain frame is sampled.
    s->destroySpine();
    driver.advance(100);
  }
}

}  // namespace
