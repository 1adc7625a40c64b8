/*
 * Declares a progress bar that is built once from Params and then driven by setProgress. The
 * chosen Form decides which members are in use: the container and start positions for one, the
 * mask offset for the others. Timed changes leave handles behind that toStopTransition and
 * removeSelf cancel.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <engine/core/Timers.hpp>
#include <engine/display/Display.hpp>
#include <engine/transition/Transition.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

class TextureObject;

// The bar widget (library PROGRESS_BAR): a full bar over an empty one, of which only the part
// that matches the progress shows.
class progress_bar : public std::enable_shared_from_this<progress_bar> {
 public:
  static constexpr const char* kPath = "libs/custom_libs/progress_bar";
  static constexpr client::LibraryKey kKey{"PROGRESS_BAR"};

  // The texture supplies the frames named by empty, full and glow. Without x or y the group goes
  // to the centre of the content area on that axis.
  struct Params {
    std::shared_ptr<engine::display::Group> group;
    std::shared_ptr<TextureObject> texture;
    std::string empty, full;
    std::optional<std::string> mask;
    // Has an effect only when no mask is given; the mask is tried first.
    bool useContainer = false;
    std::optional<std::string> glow;
    bool experienceProgressBar = false;
    std::optional<double> x, y;
    std::optional<double> defaultProgress;
  };

  // Create bars through new_: the timed setProgress relies on weak_from_this, which needs a shared
  // owner.
  explicit progress_bar(const Params& params);
  ~progress_bar();
  progress_bar(const progress_bar&) = delete;
  progress_bar& operator=(const progress_bar&) = delete;
  static std::shared_ptr<progress_bar> new_(const Params& params) {
    return std::make_shared<progress_bar>(params);
  }

  // Returns true (and changes nothing) when the full image is gone.
  bool setProgress(double percent, std::optional<double> time = std::nullopt, double delay = 0,
                   std::function<void()> onComplete = nullptr);
  // The last accepted target, which the picture may still be moving towards.
  double getProgress() const { return progress_; }
  std::shared_ptr<engine::display::Group> getProgressGroup() const { return group_; }
  std::pair<double, double> getTheCurrentXY() const;
  // Returns the mask offsets of the full image in x and y.
  std::pair<double, double> getTheWidthHeight() const;
  std::shared_ptr<engine::display::DisplayObject> getChangeFull() const { return full_; }
  void hide();
  void unHide();
  void toStopTransition();
  void removeSelf();
  void _changeFull(const std::shared_ptr<TextureObject>& texture, const std::string& full,
                   const std::optional<std::string>& glow, std::optional<double> fadeTime);

  enum class Form { Plain, Mask, Container };
  Form form() const { return form_; }
  std::shared_ptr<engine::display::Container> container() const { return container_; }

 private:
  void startPulse();

  std::shared_ptr<engine::display::Group> group_;
  std::shared_ptr<engine::display::DisplayObject> empty_, full_, glow_;
  std::shared_ptr<engine::display::Container> container_;
  std::optional<std::string> maskFile_;
  Form form_ = Form::Plain;
  double progress_ = 0;
  // X positions at 100 percent, set only in the container form.
  double fullStartX_ = 0, containerStartX_ = 0;
  // Length of one glow fade; _changeFull can replace it.
  double pulseFadeMs_ = 300;
  engine::TimerHandle pulse_;
  engine::transition::Handle fullT_, containerT_, maskT_, glowT_;
};

// The module: yields the class.
class progressBarModule : public Module {};

}  // namespace client
