/*
 * Shows progress by clipping a full image that lies over an empty one. The constructor picks the
 * form: a mask that slides over the full image, a container that acts as a moving window, or
 * plain. setProgress turns a percentage into a horizontal offset and applies it at once or through
 * transitions, whose handles are kept so that toStopTransition can cancel them. An optional glow
 * shares the mask and is pulsed by a repeating timer. Callbacks of transitions hold the bar
 * weakly, while the pulse timer captures this and is cancelled in the destructor.
 */
#include "libs/custom_libs/progress_bar.hpp"

#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {
namespace {

namespace display = engine::display;
namespace transition = engine::transition;

const RegisterModule kModule(progress_bar::kPath,
                             [] { return std::make_shared<progressBarModule>(); });

constexpr double kPulseEveryMs = 800;

std::shared_ptr<display::DisplayObject> frameImage(const std::shared_ptr<TextureObject>& texture,
                                                   const std::string& frame,
                                                   const std::shared_ptr<display::Group>& parent) {
  auto* tm = find<textureManager>();
  if (tm) return tm->display.newImageRect({texture, frame, {}, {}, {}, {}, parent});
  // Without the manager: straight from the texture's sheet.
  auto index = texture ? texture->getFrameIndex(frame) : std::nullopt;
  auto size = texture ? texture->getWidthHeight(frame) : std::nullopt;
  // An empty rectangle stands in for a missing frame, so callers can use the result without a null
  // check; its zero width makes setProgress refuse to work.
  if (!index || !size || !texture->getImageSheet()) return display::newRect(parent, 0, 0, 0, 0);
  // Frame positions start at 1 in the texture and at 0 in the engine call.
  return display::newImageRect(parent, texture->getImageSheet(), *index - 1, size->first,
                               size->second);
}

}  // namespace

progress_bar::progress_bar(const Params& p) {
  group_ = display::newGroup(p.group ? display::Parent(p.group) : display::Parent(nullptr));
  empty_ = frameImage(p.texture, p.empty, group_);
  empty_->setPosition(empty_->width() / 2, empty_->height() / 2);
  full_ = frameImage(p.texture, p.full, group_);
  const double up = p.experienceProgressBar ? 1.5 : 1;
  full_->setPosition(empty_->x() - 1, empty_->y() - up);
  maskFile_ = p.mask;
  if (p.mask) {
    form_ = Form::Mask;
    full_->setMask(display::newMask(*p.mask));
    // A shift by the full width to the left is the offset setProgress computes for 0 percent, so
    // the bar starts out empty.
    full_->setMaskX(-full_->width());
  } else if (p.useContainer) {
    form_ = Form::Container;
    container_ = display::newContainer(group_, full_->width(), full_->height());
    container_->setPosition(empty_->x(), empty_->y());
    container_->insert(full_);
    // Inside the container the image sits at the origin. Both X values are recorded here as the
    // positions for 100 percent, and setProgress measures from them.
    full_->setPosition(0, 0);
    fullStartX_ = full_->x();
    containerStartX_ = container_->x();
  }
  // The glow needs the mask file to follow the progress, so the other forms ignore it.
  if (p.glow && form_ == Form::Mask) {
    glow_ = frameImage(p.texture, *p.glow, group_);
    glow_->setPosition(full_->x(), full_->y());
    glow_->setMask(display::newMask(*p.mask));
    glow_->setMaskX(-glow_->width());
    startPulse();
  }
  auto& d = display::current();
  group_->setPosition(p.x.value_or(d.contentCenterX()), p.y.value_or(d.contentCenterY()));
  // No time is passed, so this takes the immediate path. Inside the constructor weak_from_this is
  // still empty, and transition callbacks made here could not reach the bar.
  if (p.defaultProgress) setProgress(*p.defaultProgress);
}

progress_bar::~progress_bar() {
  // The bar may outlive the runtime, and then there are no timers left to cancel.
  if (pulse_ && engine::Runtime::currentOrNull())
    engine::Runtime::current().timers().cancel(pulse_);
}

void progress_bar::startPulse() {
  // Tied to the glow: the pulse ends with it.
  bool bright = true;
  std::weak_ptr<display::DisplayObject> weak = glow_;
  pulse_ = engine::Runtime::current().timers().performWithDelay(
      kPulseEveryMs,
      [weak, bright, this](const engine::TimerEvent&) mutable {
        auto g = weak.lock();
        if (!g) return;
        // Alternates between alpha 1.0 and 0.3, one step per tick. The fade time is read at each
        // tick, so a new value applies from the next one.
        transition::to(g, {.alpha = bright ? 1.0 : 0.3}, {.time = pulseFadeMs_});
        bright = !bright;
      },
      engine::Timers::kForever, glow_);
}

bool progress_bar::setProgress(double percent, std::optional<double> time, double delay,
                               std::function<void()> onComplete) {
  // Written as a negated comparison so that a width that is not a number is refused too.
  // onComplete is not called in this case.
  if (!full_ || !full_->exists() || !(full_->width() > 0)) {
    engine::print("to -w nill value problem ==>> PROGRESS_BAR_CLASS:setProgress");
    return true;
  }
  const double w = full_->width();
  // Zero at 100 percent and minus the width at 0. With a width of 200 and 25 percent it is 50 -
  // 200 = -150.
  const double offset = w * percent / 100 - w;
  // The bar may be dropped while its transitions run: they reach it weakly.
  std::weak_ptr<progress_bar> weak = weak_from_this();
  // Builds a callback that clears one handle member if the bar still lives, so a finished or
  // cancelled transition is not kept as a running one.
  auto forget = [weak](engine::transition::Handle progress_bar::*member) {
    return [weak, member](display::DisplayObject&) {
      if (auto self = weak.lock()) self.get()->*member = {};
    };
  };
  if (time) {
    // Container and image move by opposite amounts: at offset -150 the window goes 150 left and
    // the image 150 right inside it, so the picture stays in place on screen while the window
    // uncovers less of it.
    if (form_ == Form::Container) {
      transition::Options fo;
      fo.time = *time;
      fo.delay = delay;
      fo.onComplete = [weak, onComplete](display::DisplayObject&) {
        // The handle is cleared before onComplete runs. The callback may start a new setProgress,
        // and clearing afterwards would lose that new handle.
        if (auto self = weak.lock()) self->fullT_ = {};
        if (onComplete) onComplete();
      };
      fo.onCancel = forget(&progress_bar::fullT_);
      fullT_ = transition::to(full_, {.x = fullStartX_ - offset}, fo);
      transition::Options co;
      co.time = *time;
      co.delay = delay;
      co.onComplete = co.onCancel = forget(&progress_bar::containerT_);
      containerT_ = transition::to(container_, {.x = containerStartX_ + offset}, co);
    } else {
      transition::Options mo;
      mo.time = *time;
      mo.delay = delay;
      mo.onComplete = [weak, onComplete](display::DisplayObject&) {
        if (auto self = weak.lock()) self->maskT_ = {};
        if (onComplete) onComplete();
      };
      mo.onCancel = forget(&progress_bar::maskT_);
      maskT_ = transition::to(full_, {.maskX = offset}, mo);
      if (glow_) {
        transition::Options go;
        go.time = *time;
        go.delay = delay;
        go.onComplete = go.onCancel = forget(&progress_bar::glowT_);
        glowT_ = transition::to(glow_, {.maskX = offset}, go);
      }
    }
  } else if (form_ == Form::Container) {
    full_->setX(fullStartX_ - offset);
    container_->setX(containerStartX_ + offset);
  } else {
    full_->setMaskX(offset);
    if (glow_) glow_->setMaskX(offset);
  }
  // Holds the target as soon as it is set, even while the transitions are still on their way.
  progress_ = percent;
  return false;
}

std::pair<double, double> progress_bar::getTheCurrentXY() const {
  return full_ ? std::make_pair(full_->x(), full_->y()) : std::make_pair(0.0, 0.0);
}

std::pair<double, double> progress_bar::getTheWidthHeight() const {
  // Gives the mask offset of the full image, not its size.
  return full_ ? std::make_pair(full_->maskX(), full_->maskY()) : std::make_pair(0.0, 0.0);
}

void progress_bar::hide() {
  if (group_) group_->setVisible(false);
}
void progress_bar::unHide() {
  if (group_) group_->setVisible(true);
}

void progress_bar::toStopTransition() {
  for (auto* h : {&fullT_, &containerT_, &maskT_, &glowT_}) {
    if (*h) transition::cancel(*h);
    *h = {};
  }
}

void progress_bar::removeSelf() {
  // Transitions and pulse are stopped before the group goes, so that none of them keeps working on
  // removed images.
  toStopTransition();
  if (pulse_) engine::Runtime::current().timers().cancel(pulse_);
  pulse_ = {};
  if (group_) group_->removeSelf();
}

void progress_bar::_changeFull(const std::shared_ptr<TextureObject>& texture,
                               const std::string& full, const std::optional<std::string>& glow,
                               std::optional<double> fadeTime) {
  if (form_ != Form::Mask || !full_) return;
  // Swaps one image for another frame. Position, mask and mask offsets are copied before the old
  // image is removed, so the shown progress carries over without a call to setProgress.
  auto replace = [&](std::shared_ptr<display::DisplayObject>& old, const std::string& frame) {
    auto fresh = frameImage(texture, frame, group_);
    fresh->setPosition(old->x(), old->y());
    fresh->setMask(old->mask());
    fresh->setMaskX(old->maskX());
    fresh->setMaskY(old->maskY());
    old->removeSelf();
    old = fresh;
  };
  replace(full_, full);
  if (glow && glow_) replace(glow_, *glow);
  if (fadeTime) pulseFadeMs_ = *fadeTime;
}

}  // namespace client
