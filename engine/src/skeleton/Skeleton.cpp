/*
 * Loads 2D skeletons with their image atlas, plays their animations and shows the result as
 * display images. Atlas::parse() and SkeletonData::parse() build the data once, throwing
 * SkeletonError on bad input, and a Skeleton reads it without changing it. For each frame
 * AnimationState::update() moves time on and calls listeners, apply() writes bone and slot poses
 * into the Skeleton, and updateWorldTransform() turns those poses into image positions; they are
 * meant to be called in that order. Poses use y up and counter-clockwise degrees until that last
 * step.
 */
#include "engine/skeleton/Skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include "engine/core/JsonText.hpp"

namespace engine::skeleton {

namespace {

using json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void fail(const std::string& what) {
  throw SkeletonError(what);
}

// Falls back only when the key is missing. A value that is present but not a number, null
// included, is an error.
double num(const json& obj, const char* key, double fallback) {
  if (!obj.is_object() || !obj.contains(key)) return fallback;
  const json& v = obj[key];
  if (!v.is_number()) fail(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

std::string text(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string())
    fail(std::string("missing text \"") + key + "\"");
  return obj[key].get<std::string>();
}

// Reads RRGGBB or RRGGBBAA into channels from 0 to 1. "ff8000" gives 1, 128/255 = 0.502 and 0,
// with an alpha of 1.
Color parseColor(const std::string& hex) {
  if (hex.size() != 8 && hex.size() != 6) fail("bad colour \"" + hex + "\"");
  auto byte = [&](std::size_t i) {
    // Reached for the alpha of a six-digit colour, which then counts as opaque.
    if (i >= hex.size()) return 1.0;
    int v = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      char c = hex[j];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) fail("bad colour \"" + hex + "\"");
      v = v * 16 + d;
    }
    return v / 255.0;
  };
  return {byte(0), byte(2), byte(4), byte(6)};
}

// Keys of a timeline of one or two values; `neutral` is the value a key leaves out.
std::vector<Key> parseKeys(const json& list, int values, double scale, double neutral,
                           const char* a, const char* b) {
  std::vector<Key> out;
  if (!list.is_array()) fail("a timeline is not a list");
  for (const json& k : list) {
    Key key;
    key.time = num(k, "time", 0);
    key.v[0] = num(k, a, neutral) * scale;
    // With one value b is a null pointer, so it must not be used outside this case.
    if (values == 2) key.v[1] = num(k, b, neutral) * scale;
    key.stepped = k.is_object() && k.contains("curve") && k["curve"] == "stepped";
    out.push_back(key);
  }
  // The search in sample() needs rising times. A stable sort keeps keys with equal times in file
  // order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Key& x, const Key& y) { return x.time < y.time; });
  return out;
}

// The values of a timeline at time t: held before the first key and after the last one.
void sample(const std::vector<Key>& keys, double t, int n, double* out) {
  // An empty timeline leaves out as the caller set it.
  if (keys.empty()) return;
  std::size_t i = 0;
  // Stops at the last key not later than t, so of several keys at one time the last one counts
  // from there on.
  while (i + 1 < keys.size() && keys[i + 1].time <= t)
    ++i;
  const Key& k = keys[i];
  if (t <= keys.front().time || i + 1 == keys.size() || k.stepped) {
    const Key& use = t <= keys.front().time ? keys.front() : k;
    for (int j = 0; j < n; ++j)
      out[j] = use.v[j];
    return;
  }
  const Key& next = keys[i + 1];
  double span = next.time - k.time;
  // Between a key of 0 at time 0 and one of 10 at time 2, t = 0.5 gives f = 0.25 and the value
  // 2.5. Angles are treated the same way: halfway from 350 to 10 is 180, not 0.
  double f = span > 0 ? (t - k.time) / span : 1;
  for (int j = 0; j < n; ++j)
    out[j] = k.v[j] + (next.v[j] - k.v[j]) * f;
}

double lastKey(const std::vector<Key>& keys) {
  return keys.empty() ? 0 : keys.back().time;
}

display::Affine boneAffine(const BonePose& p) {
  // y up, angles counter-clockwise: the plain mathematical rotation.
  const double r = p.rotation * kPi / 180.0, c = std::cos(r), s = std::sin(r);
  // Scales first, then rotates, then moves. With a rotation of 90 and scaleX 2, the point (1, 0)
  // lands at (0, 2) plus the bone's position.
  return display::Affine{c * p.scaleX, s * p.scaleX, -s * p.scaleY, c * p.scaleY, p.x, p.y};
}

}  // namespace

// ---- Atlas

std::shared_ptr<Atlas> Atlas::parse(const std::string& source, const PageLoader& loader) {
  auto atlas = std::make_shared<Atlas>();
  std::istringstream in(source);
  std::string line;
  int lineNo = 0;
  auto where = [&] { return "atlas line " + std::to_string(lineNo) + ": "; };
  while (std::getline(in, line)) {
    ++lineNo;
    // Everything from a # on is a comment, so no name can contain one. Names cannot contain spaces
    // either, since the words are split at white space.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::string word;
    if (!(ls >> word)) continue;
    if (word == "page") {
      AtlasPage page;
      if (!(ls >> page.file >> page.width >> page.height)) fail(where() + "bad page");
      atlas->pages_.push_back(page);
    } else if (word == "region") {
      AtlasRegion r;
      if (atlas->pages_.empty()) fail(where() + "region before any page");
      if (!(ls >> r.name >> r.x >> r.y >> r.width >> r.height) || r.width <= 0 || r.height <= 0)
        fail(where() + "bad region");
      // A region belongs to the page line most recently read above it, so the order of lines
      // matters.
      r.page = atlas->pages_.size() - 1;
      // Names are unique across all pages, because find() looks regions up by name alone.
      if (atlas->byName_.count(r.name)) fail(where() + "region \"" + r.name + "\" twice");
      atlas->byName_[r.name] = atlas->regions_.size();
      atlas->regions_.push_back(r);
    } else {
      fail(where() + "unknown directive \"" + word + "\"");
    }
  }
  if (atlas->pages_.empty()) fail("atlas has no page");
  for (std::size_t p = 0; p < atlas->pages_.size(); ++p) {
    std::vector<display::SheetFrame> frames;
    for (auto& r : atlas->regions_) {
      if (r.page != p) continue;
      // Frames are numbered from 0 within each page: two regions on the first page and one on the
      // second get 0, 1 and 0. The number must match the region's place in the list given to the
      // loader.
      r.frame = frames.size();
      frames.push_back({static_cast<double>(r.x), static_cast<double>(r.y),
                        static_cast<double>(r.width), static_cast<double>(r.height)});
    }
    // A missing loader ends the same way as one that returns no sheet: the atlas is rejected.
    atlas->pages_[p].sheet = loader ? loader(atlas->pages_[p].file, std::move(frames)) : nullptr;
    if (!atlas->pages_[p].sheet)
      fail("atlas page \"" + atlas->pages_[p].file + "\" cannot be loaded");
  }
  return atlas;
}

// The pointer leads into the atlas's own list and is good only as long as the atlas lives.
const AtlasRegion* Atlas::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &regions_[it->second];
}

// ---- Skeleton data

int SkeletonData::findBone(const std::string& n) const {
  // Indices stand for bones throughout the data, and -1 means not found. While parsing, this sees
  // just the bones read so far.
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == n) return static_cast<int>(i);
  return -1;
}
int SkeletonData::findSlot(const std::string& n) const {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == n) return static_cast<int>(i);
  return -1;
}
const Animation* SkeletonData::findAnimation(const std::string& n) const {
  auto it = animations.find(n);
  return it == animations.end() ? nullptr : &it->second;
}

// Reads bones, slots, skins and animations in that order, since each part refers by name to
// earlier ones and is stored by index. The factor scale applies to positions and image sizes, not
// to angles or scale values.
std::shared_ptr<SkeletonData> SkeletonData::parse(const std::string& source,
                                                  std::shared_ptr<Atlas> atlas, double scale) {
  json root = parseJson(source, "a skeleton").value_or(json(json::value_t::discarded));
  if (root.is_discarded() || !root.is_object()) fail("skeleton JSON is malformed");
  auto data = std::make_shared<SkeletonData>();
  // The data keeps the atlas alive, which the region pointers in its attachments depend on.
  data->atlas = std::move(atlas);
  if (root.contains("skeleton") && root["skeleton"].is_object() &&
      root["skeleton"].contains("name"))
    data->name = text(root["skeleton"], "name");

  const json bones = root.contains("bones") ? root["bones"] : json::array();
  if (!bones.is_array() || bones.empty()) fail("skeleton has no bones");
  for (const json& b : bones) {
    BoneData bd;
    bd.name = text(b, "name");
    if (b.contains("parent")) {
      // The search covers only bones already read, so a parent must come before its children.
      // updateWorldTransform() relies on this, and it also rules out loops.
      bd.parent = data->findBone(text(b, "parent"));
      if (bd.parent < 0) fail("bone \"" + bd.name + "\" has an unknown parent");
    } else if (!data->bones.empty()) {
      // Only the first bone may go without a parent, so a skeleton has exactly one root.
      fail("bone \"" + bd.name + "\" has no parent");
    }
    bd.x = num(b, "x", 0) * scale;
    bd.y = num(b, "y", 0) * scale;
    bd.rotation = num(b, "rotation", 0);
    bd.scaleX = num(b, "scaleX", 1);
    bd.scaleY = num(b, "scaleY", 1);
    data->bones.push_back(bd);
  }

  const json slots = root.contains("slots") ? root["slots"] : json::array();
  if (!slots.is_array()) fail("slots is not a list");
  for (const json& s : slots) {
    SlotData sd;
    sd.name = text(s, "name");
    sd.bone = data->findBone(text(s, "bone"));
    if (sd.bone < 0) fail("slot \"" + sd.name + "\" has an unknown bone");
    if (s.contains("attachment") && s["attachment"].is_string())
      sd.attachment = s["attachment"].get<std::string>();
    if (s.contains("color")) sd.color = parseColor(text(s, "color"));
    data->slots.push_back(sd);
  }

  const json skins = root.contains("skins") ? root["skins"] : json::object();
  if (!skins.is_object()) fail("skins is not a record");
  for (auto& [skinName, perSlot] : skins.items()) {
    auto& skin = data->skins[skinName];
    if (!perSlot.is_object()) fail("skin \"" + skinName + "\" is not a record");
    for (auto& [slotName, atts] : perSlot.items()) {
      int slot = data->findSlot(slotName);
      if (slot < 0) fail("skin \"" + skinName + "\" names an unknown slot \"" + slotName + "\"");
      if (!atts.is_object()) fail("attachments of \"" + slotName + "\" are not a record");
      for (auto& [attName, a] : atts.items()) {
        Attachment at;
        at.name = attName;
        // An attachment that names no region uses the region with its own name.
        std::string region = a.contains("region") ? text(a, "region") : attName;
        at.region = data->atlas ? data->atlas->find(region) : nullptr;
        if (!at.region)
          fail("attachment \"" + attName + "\" has no atlas region \"" + region + "\"");
        at.x = num(a, "x", 0) * scale;
        at.y = num(a, "y", 0) * scale;
        at.rotation = num(a, "rotation", 0);
        at.scaleX = num(a, "scaleX", 1);
        at.scaleY = num(a, "scaleY", 1);
        // The size defaults to that of the region: 64 pixels at a scale of 0.5 become 32.
        at.width = num(a, "width", at.region->width) * scale;
        at.height = num(a, "height", at.region->height) * scale;
        skin[slot][attName] = at;
      }
    }
  }

  const json anims = root.contains("animations") ? root["animations"] : json::object();
  if (!anims.is_object()) fail("animations is not a record");
  for (auto& [animName, a] : anims.items()) {
    if (!a.is_object()) fail("animation \"" + animName + "\" is not a record");
    Animation an;
    an.name = animName;
    double last = 0;
    if (a.contains("bones")) {
      if (!a["bones"].is_object()) fail("bone timelines of \"" + animName + "\" are not a record");
      for (auto& [boneName, tl] : a["bones"].items()) {
        int bone = data->findBone(boneName);
        if (bone < 0)
          fail("animation \"" + animName + "\" names an unknown bone \"" + boneName + "\"");
        if (!tl.is_object()) fail("timelines of bone \"" + boneName + "\" are not a record");
        auto& bt = an.bones[bone];
        // A value missing from a key means no change from the setup pose: 0 for translate and
        // rotate, 1 for scale. Only the translate keys are multiplied by the skeleton's scale.
        if (tl.contains("translate"))
          bt.translate = parseKeys(tl["translate"], 2, scale, 0, "x", "y");
        if (tl.contains("rotate")) bt.rotate = parseKeys(tl["rotate"], 1, 1, 0, "angle", nullptr);
        if (tl.contains("scale")) bt.scale = parseKeys(tl["scale"], 2, 1, 1, "x", "y");
        last = std::max({last, lastKey(bt.translate), lastKey(bt.rotate), lastKey(bt.scale)});
      }
    }
    if (a.contains("slots")) {
      if (!a["slots"].is_object()) fail("slot timelines of \"" + animName + "\" are not a record");
      for (auto& [slotName, tl] : a["slots"].items()) {
        int slot = data->findSlot(slotName);
        if (slot < 0)
          fail("animation \"" + animName + "\" names an unknown slot \"" + slotName + "\"");
        if (!tl.is_object()) fail("timelines of slot \"" + slotName + "\" are not a record");
        auto& st = an.slots[slot];
        if (tl.contains("color")) {
          if (!tl["color"].is_array()) fail("a colour timeline is not a list");
          for (const json& k : tl["color"]) {
            Key key;
            key.time = num(k, "time", 0);
            Color c = parseColor(text(k, "color"));
            // Colour keys carry four values, one more pair than parseKeys() handles, so they are
            // read here.
            key.v[0] = c.r, key.v[1] = c.g, key.v[2] = c.b, key.v[3] = c.a;
            key.stepped = k.contains("curve") && k["curve"] == "stepped";
            st.color.push_back(key);
          }
          last = std::max(last, lastKey(st.color));
        }
        if (tl.contains("attachment")) {
          if (!tl["attachment"].is_array()) fail("an attachment timeline is not a list");
          for (const json& k : tl["attachment"]) {
            AttachmentKey key;
            key.time = num(k, "time", 0);
            if (k.contains("name") && k["name"].is_string())
              key.name = k["name"].get<std::string>();
            st.attachment.push_back(key);
            last = std::max(last, key.time);
          }
        }
      }
    }
    if (a.contains("events")) {
      if (!a["events"].is_array()) fail("events of \"" + animName + "\" are not a list");
      for (const json& e : a["events"])
        an.events.emplace_back(num(e, "time", 0), text(e, "name"));
    }
    // Without a stated duration the animation ends at its last bone, colour or attachment key.
    // Event times do not count, so an animation with nothing but events gets a duration of 0.
    an.duration = num(a, "duration", last);
    data->animations[animName] = std::move(an);
  }
  return data;
}

// ---- Poses

void poseAt(const SkeletonData& data, const Animation* animation, double time, bool loop,
            std::vector<BonePose>& bones, std::vector<SlotPose>& slots) {
  // Both lists are rebuilt from the setup pose on every call, so nothing builds up from frame to
  // frame. The timelines are then put on top, and without an animation the setup pose is the
  // result.
  bones.resize(data.bones.size());
  slots.resize(data.slots.size());
  for (std::size_t i = 0; i < data.bones.size(); ++i) {
    const BoneData& b = data.bones[i];
    bones[i] = {b.x, b.y, b.rotation, b.scaleX, b.scaleY};
  }
  for (std::size_t i = 0; i < data.slots.size(); ++i)
    slots[i] = {data.slots[i].color, data.slots[i].attachment};
  if (!animation) return;
  double d = animation->duration;
  // At time 2.5 with a duration of 1, a looping animation is sampled at 0.5 and one that does not
  // loop at 1. A duration of 0 samples everything at 0 and avoids dividing by it.
  double t = d > 0 ? (loop ? std::fmod(time, d) : std::min(time, d)) : 0;
  for (const auto& [bone, tl] : animation->bones) {
    BonePose& p = bones[bone];
    double v[4] = {0, 0, 0, 0};
    if (!tl.translate.empty()) {
      sample(tl.translate, t, 2, v);
      // Translation and rotation are added to the setup pose and scale is multiplied: a bone set
      // up at 30 degrees with a key of 15 ends at 45.
      p.x += v[0], p.y += v[1];
    }
    if (!tl.rotate.empty()) {
      sample(tl.rotate, t, 1, v);
      p.rotation += v[0];
    }
    if (!tl.scale.empty()) {
      v[0] = v[1] = 1;
      sample(tl.scale, t, 2, v);
      p.scaleX *= v[0], p.scaleY *= v[1];
    }
  }
  for (const auto& [slot, tl] : animation->slots) {
    SlotPose& p = slots[slot];
    if (!tl.color.empty()) {
      double v[4] = {1, 1, 1, 1};
      sample(tl.color, t, 4, v);
      // Colour replaces the setup colour instead of tinting it, and the first key's colour already
      // holds before its time.
      p.color = {v[0], v[1], v[2], v[3]};
    }
    const AttachmentKey* shown = nullptr;
    // Names cannot be blended, so the last listed key that is due wins. Before that the setup
    // attachment stays.
    for (const auto& k : tl.attachment)
      if (k.time <= t) shown = &k;
    if (shown) p.attachment = shown->name;
  }
}

// ---- Skeleton

Skeleton::Skeleton(std::shared_ptr<SkeletonData> data)
    : data_(std::move(data)), group_(std::make_shared<display::Group>()) {
  // One group per slot, inserted in slot order, fixes which image lies over which. Images can then
  // be swapped inside their group without changing the order.
  for (std::size_t i = 0; i < data_->slots.size(); ++i) {
    auto g = std::make_shared<display::Group>();
    group_->insert(g);
    slotGroups_.push_back(g);
  }
  images_.resize(data_->slots.size());
  shown_.resize(data_->slots.size(), nullptr);
  // Sets the poses only; no image exists until updateWorldTransform() runs.
  setToSetupPose();
}

Skeleton::~Skeleton() = default;

void Skeleton::setSkin(const std::string& name) {
  if (!data_->skins.count(name))
    fail("skeleton \"" + data_->name + "\" has no skin \"" + name + "\"");
  // Only the name changes here. The images follow at the next updateWorldTransform().
  skin_ = name;
}

void Skeleton::setToSetupPose() {
  poseAt(*data_, nullptr, 0, false, bones_, slots_);
}

const Attachment* Skeleton::attachmentFor(int slot, const std::string& name) const {
  // The chosen skin is searched first and "default" second, so a skin needs to hold only what
  // differs.
  for (const std::string& skin : {skin_, std::string("default")}) {
    auto s = data_->skins.find(skin);
    if (s == data_->skins.end()) continue;
    auto perSlot = s->second.find(slot);
    if (perSlot == s->second.end()) continue;
    auto a = perSlot->second.find(name);
    // Points into the shared data, so the same attachment always has the same address;
    // updateWorldTransform() uses that to notice a change.
    if (a != perSlot->second.end()) return &a->second;
  }
  return nullptr;
}

// Turns the current poses into images: bones are combined from the root outwards, then each slot
// gets the image of its attachment, placed by the bone it hangs on. Needed after every change of
// pose or skin, as nothing else here moves the images.
void Skeleton::updateWorldTransform() {
  std::vector<display::Affine> world(data_->bones.size());
  for (std::size_t i = 0; i < data_->bones.size(); ++i) {
    display::Affine local = boneAffine(bones_[i]);
    int parent = data_->bones[i].parent;
    // Parents come before their children in the list, so world[parent] is already worked out.
    world[i] = parent >= 0 ? world[parent] * local : local;
  }
  // The screen's y points down: a flip on y shows the y-up skeleton upright.
  const display::Affine flip = display::Affine::scale(flipX_ ? -1 : 1, flipY_ ? -1 : 1);
  // An image's own y points down while the skeleton's points up, so the image is turned over
  // before the bone transforms apply.
  const display::Affine imageUp = display::Affine::scale(1, -1);
  for (std::size_t s = 0; s < data_->slots.size(); ++s) {
    const SlotPose& pose = slots_[s];
    const Attachment* att =
        pose.attachment ? attachmentFor(static_cast<int>(s), *pose.attachment) : nullptr;
    // An image is made only when the attachment changes; otherwise the existing one is just moved.
    // The old image is taken off its group first, or both would be shown.
    if (att != shown_[s]) {
      if (images_[s]) images_[s]->removeSelf();
      images_[s].reset();
      shown_[s] = att;
      if (att) {
        const AtlasPage& page = data_->atlas->pages()[att->region->page];
        images_[s] = display::newImageRect(slotGroups_[s], page.sheet, att->region->frame,
                                           att->width, att->height);
      }
    }
    auto& img = images_[s];
    // A slot without an attachment has nothing to place.
    if (!img) continue;
    BonePose attPose{att->x, att->y, att->rotation, att->scaleX, att->scaleY};
    // Read from right to left: turn the image over, place it on the bone, move it with the bone,
    // then flip the whole skeleton.
    display::Affine m = flip * world[data_->slots[s].bone] * boneAffine(attPose) * imageUp;
    double sx = std::hypot(m.a, m.b);
    // Splits the matrix into rotation and scale, with any mirroring put in the sign of sy. With
    // both flips set and all else neutral, m has a = -1 and d = 1, which gives sx = 1, sy = -1 and
    // a rotation of 180. Shear cannot be expressed this way and is lost. An sx near 0 gives sy = 0
    // instead of a division by almost nothing.
    double sy = sx > 1e-9 ? m.determinant() / sx : 0;
    img->setPosition(m.tx, m.ty);
    img->setRotation(std::atan2(m.b, m.a) * 180.0 / kPi);
    img->setScale(sx, sy);
    // The slot's alpha goes into the image's alpha, so the fill stays at 1; using it in both
    // places would fade the image twice.
    img->setFillColor(pose.color.r, pose.color.g, pose.color.b, 1);
    img->setAlpha(std::clamp(pose.color.a, 0.0, 1.0));
  }
}

// ---- Animation state

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : data_(std::move(data)) {}

void AnimationState::setAnimation(int track, const std::string& name, bool loop) {
  if (track != 0) fail("only track 0 is supported");
  const Animation* anim = data_->skeletonData()->findAnimation(name);
  if (!anim) fail("skeleton has no animation \"" + name + "\"");
  std::optional<TrackEntry> old = current_;
  if (old) {
    // The replaced animation becomes the one to blend from. A blend still running is cut short:
    // going from A to B and then to C blends B into C, and A is dropped at once.
    previous_ = old;
    mixTime_ = 0;
    mixDuration_ = data_->defaultMix;
  }
  current_ = TrackEntry{anim, loop, 0, false};
  // A copy, because a listener called below may set another animation and so change current_
  // before onStart runs.
  TrackEntry started = *current_;
  // Listeners are copied before the call: one may replace the listeners or set another
  // animation.
  if (old) {
    // current_ already holds the new entry here, so whatever a listener sets is not overwritten
    // afterwards.
    if (auto f = onInterrupt) f(*old);
    if (auto f = onEnd) f(*old);
    if (auto f = onDispose) f(*old);
  }
  if (auto f = onStart) f(started);
}

void AnimationState::update(double seconds) {
  // Written this way round so that NaN becomes 0 as well as negative values.
  if (!(seconds > 0)) seconds = 0;
  if (previous_) {
    // The outgoing animation keeps moving while it is blended out, but its events are no longer
    // reported.
    previous_->time += seconds;
    mixTime_ += seconds;
    // A mix duration of 0 ends the blend at the first update.
    if (mixTime_ >= mixDuration_) previous_.reset();
  }
  if (!current_) return;
  TrackEntry& e = *current_;
  const double before = e.time;
  e.time += seconds;
  const double d = e.animation->duration;
  bool complete = false;
  std::vector<std::string> events;
  if (e.loop && d > 0) {
    // Passing a multiple of the duration completes a loop. With a duration of 1, going from 0.9 to
    // 1.2 does so and reports events after 0.9 or up to 0.2. A step across several loops still
    // reports one completion and each event at most once.
    complete = std::floor(e.time / d) > std::floor(before / d);
    const double from = std::fmod(before, d), to = std::fmod(e.time, d);
    for (const auto& [t, n] : e.animation->events) {
      // The start of the step is left out and its end included, so an event right on the border
      // between two updates is reported once.
      bool hit = complete ? (t > from || t <= to) : (t > from && t <= to);
      if (hit) events.push_back(n);
    }
  } else {
    for (const auto& [t, n] : e.animation->events)
      if (t > before && t <= e.time && before < d) events.push_back(n);
    // Time keeps growing past the end, so the flag is what makes completion a single report. A
    // looping animation with a duration of 0 also comes through here.
    if (!e.completed && e.time >= d) {
      e.completed = true;
      complete = true;
    }
  }
  // Events and entry are copied before any listener runs: a listener that sets another animation
  // would overwrite the entry that e refers to. All listeners of this update see the same
  // snapshot.
  const TrackEntry snapshot = e;
  for (const auto& n : events)
    if (auto f = onEvent) f(snapshot, n);
  if (complete)
    if (auto f = onComplete) f(snapshot);
}

// Overwrites the skeleton's poses, so changes made to them by hand are lost. The skeleton must be
// built from the same data as the animations, because timelines address bones and slots by index.
void AnimationState::apply(Skeleton& skeleton) const {
  const SkeletonData& data = skeleton.data();
  if (!current_) {
    skeleton.setToSetupPose();
    return;
  }
  auto& bones = skeleton.bonePoses();
  auto& slots = skeleton.slotPoses();
  poseAt(data, current_->animation, current_->time, current_->loop, bones, slots);
  // The skeleton already holds the full pose of the current animation, and without a blend that is
  // the result.
  if (!previous_ || mixDuration_ <= 0) return;
  std::vector<BonePose> fromBones;
  std::vector<SlotPose> fromSlots;
  poseAt(data, previous_->animation, previous_->time, previous_->loop, fromBones, fromSlots);
  const double a = std::clamp(mixTime_ / mixDuration_, 0.0, 1.0);
  // At 0.1 of a 0.4 second mix a is 0.25, so x goes from 10 towards 20 and stands at 12.5. Angles
  // are blended as plain numbers, without looking for the shorter way round.
  auto mix = [a](double from, double to) { return from + (to - from) * a; };
  for (std::size_t i = 0; i < bones.size(); ++i) {
    bones[i].x = mix(fromBones[i].x, bones[i].x);
    bones[i].y = mix(fromBones[i].y, bones[i].y);
    bones[i].rotation = mix(fromBones[i].rotation, bones[i].rotation);
    bones[i].scaleX = mix(fromBones[i].scaleX, bones[i].scaleX);
    bones[i].scaleY = mix(fromBones[i].scaleY, bones[i].scaleY);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Only colours are blended. The attachment is the new animation's from the first frame of the
    // mix.
    slots[i].color = {
        mix(fromSlots[i].color.r, slots[i].color.r), mix(fromSlots[i].color.g, slots[i].color.g),
        mix(fromSlots[i].color.b, slots[i].color.b), mix(fromSlots[i].color.a, slots[i].color.a)};
  }
}

}  // namespace engine::skeleton
