#pragma once

// A small skeletal-animation runtime of our own.
//
// Texture atlas (text, one directive per line, '#' starts a comment):
//   page <image file> <width> <height>       the picture that the following regions cut
//   region <name> <x> <y> <width> <height>   a rectangle of the current page, in its pixels
//
// Skeleton (JSON; y points up, angles in degrees counter-clockwise, times in seconds):
//   {"skeleton": {"name": N},
//    "bones": [{"name", "parent"?, "x"?, "y"?, "rotation"?, "scaleX"?, "scaleY"?}, ...],
//              (parents come before their children; the first bone is the root)
//    "slots": [{"name", "bone", "attachment"?, "color"? "rrggbbaa"}, ...]   (draw order)
//    "skins": {"default": {<slot>: {<attachment>: {"region"?, "x"?, "y"?, "rotation"?,
//                                                  "scaleX"?, "scaleY"?, "width", "height"}}},
//              <other skin>: {...}}     (a selected skin is searched before "default")
//    "animations": {<name>: {"duration"?,
//        "bones": {<bone>: {"translate": [{"time", "x", "y", "curve"?}],
//                           "rotate": [{"time", "angle"}], "scale": [{"time", "x", "y"}]}},
//        "slots": {<slot>: {"color": [{"time", "color"}], "attachment": [{"time", "name"}]}},
//        "events": [{"time", "name"}]}}}
// Keys interpolate linearly unless "curve" is "stepped"; translate adds to the setup position,
// rotate to the setup angle, scale multiplies the setup scale; attachment keys are stepped and a
// null name hides the slot. An animation lasts "duration", or up to its last key.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display/Display.hpp"

namespace engine::skeleton {

class SkeletonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AtlasRegion {
  std::string name;
  std::size_t page = 0;
  std::size_t frame = 0;  // index in its page's sheet
  int x = 0, y = 0, width = 0, height = 0;
};

struct AtlasPage {
  std::string file;
  int width = 0, height = 0;
  std::shared_ptr<display::ImageSheet> sheet;  // one sheet frame per region of the page
};

class Atlas {
 public:
  // Resolves a page's image file name to a loaded sheet of the given frames.
  using PageLoader = std::function<std::shared_ptr<display::ImageSheet>(
      const std::string& file, std::vector<display::SheetFrame> frames)>;
  // Throws SkeletonError on a malformed text or a page that cannot be loaded.
  static std::shared_ptr<Atlas> parse(const std::string& text, const PageLoader& loader);

  const AtlasRegion* find(const std::string& name) const;
  const std::vector<AtlasPage>& pages() const { return pages_; }

 private:
  std::vector<AtlasPage> pages_;
  std::vector<AtlasRegion> regions_;
  std::map<std::string, std::size_t> byName_;
};

struct BoneData {
  std::string name;
  int parent = -1;
  double x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct Color {
  double r = 1, g = 1, b = 1, a = 1;
};

struct SlotData {
  std::string name;
  int bone = 0;
  std::optional<std::string> attachment;
  Color color;
};

struct Attachment {
  std::string name;
  const AtlasRegion* region = nullptr;
  double x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
};

struct Key {
  double time = 0;
  double v[4] = {0, 0, 0, 0};
  bool stepped = false;
};

struct AttachmentKey {
  double time = 0;
  std::optional<std::string> name;
};

struct Animation {
  std::string name;
  double duration = 0;
  struct BoneTimelines {
    std::vector<Key> translate, rotate, scale;
  };
  struct SlotTimelines {
    std::vector<Key> color;
    std::vector<AttachmentKey> attachment;
  };
  std::map<int, BoneTimelines> bones;
  std::map<int, SlotTimelines> slots;
  std::vector<std::pair<double, std::string>> events;
};

class SkeletonData {
 public:
  // Throws SkeletonError on malformed JSON, unknown bones or slots, or a missing region.
  static std::shared_ptr<SkeletonData> parse(const std::string& json, std::shared_ptr<Atlas> atlas,
                                             double scale);

  std::string name;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  // skin -> slot -> attachment name -> attachment
  std::map<std::string, std::map<int, std::map<std::string, Attachment>>> skins;
  std::map<std::string, Animation> animations;
  std::shared_ptr<Atlas> atlas;

  int findBone(const std::string& n) const;
  int findSlot(const std::string& n) const;
  const Animation* findAnimation(const std::string& n) const;
};

// Pose of one bone or slot as animations set it.
struct BonePose {
  double x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};
struct SlotPose {
  Color color;
  std::optional<std::string> attachment;
};

// A skeleton instance drawn through its own display group: one image per slot.
class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<SkeletonData> data);
  ~Skeleton();
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  const SkeletonData& data() const { return *data_; }
  const std::shared_ptr<display::Group>& group() const { return group_; }

  // Mirrors; with flipY the skeleton's y-up space shows upright on the y-down screen.
  void setFlipX(bool v) { flipX_ = v; }
  void setFlipY(bool v) { flipY_ = v; }
  bool flipX() const { return flipX_; }
  bool flipY() const { return flipY_; }
  // Throws SkeletonError for a skin the skeleton lacks.
  void setSkin(const std::string& name);
  const std::string& skin() const { return skin_; }
  void setToSetupPose();

  std::vector<BonePose>& bonePoses() { return bones_; }
  std::vector<SlotPose>& slotPoses() { return slots_; }

  // Computes every bone's world transform and places the slot images in the group.
  void updateWorldTransform();

 private:
  const Attachment* attachmentFor(int slot, const std::string& name) const;
  std::shared_ptr<SkeletonData> data_;
  std::shared_ptr<display::Group> group_;
  std::vector<BonePose> bones_;
  std::vector<SlotPose> slots_;
  std::vector<std::shared_ptr<display::Group>> slotGroups_;
  std::vector<std::shared_ptr<display::Image>> images_;
  std::vector<const Attachment*> shown_;
  std::string skin_;
  bool flipX_ = false, flipY_ = false;
};

class AnimationStateData {
 public:
  explicit AnimationStateData(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {}
  const std::shared_ptr<SkeletonData>& skeletonData() const { return data_; }
  double defaultMix = 0;

 private:
  std::shared_ptr<SkeletonData> data_;
};

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  double time = 0;
  bool completed = false;  // a non-looping entry that has reached its end
};

// One track of animation: a current entry that mixes in from the previous one.
class AnimationState {
 public:
  using Listener = std::function<void(const TrackEntry&)>;
  using EventListener = std::function<void(const TrackEntry&, const std::string& event)>;

  explicit AnimationState(std::shared_ptr<AnimationStateData> data);

  // Replaces what plays on the track (only track 0 exists). Throws SkeletonError for an
  // animation the skeleton lacks.
  void setAnimation(int track, const std::string& name, bool loop);
  const TrackEntry* current() const { return current_ ? &*current_ : nullptr; }

  // Advances time. Listeners run after the time has moved, and may set another animation or
  // drop the owner of this state (keep a shared_ptr to it across the call).
  void update(double seconds);
  void apply(Skeleton& skeleton) const;

  Listener onStart, onInterrupt, onEnd, onComplete, onDispose;
  EventListener onEvent;

 private:
  std::shared_ptr<AnimationStateData> data_;
  std::optional<TrackEntry> current_, previous_;
  double mixTime_ = 0, mixDuration_ = 0;
};

// Evaluates one animation at a time into poses, from the setup pose (exposed for tests).
void poseAt(const SkeletonData& data, const Animation* animation, double time, bool loop,
            std::vector<BonePose>& bones, std::vector<SlotPose>& slots);

}  // namespace engine::skeleton
