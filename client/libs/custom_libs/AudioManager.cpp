/*
 * Plays sounds by key and records each playback so that it can be stopped by its id. The
 * constructor loads the sounds; playSound picks a free channel, starts the sound and stores the
 * channel with its start time. Channels are reused, so that time tells one playback from the next,
 * and the methods that stop recorded sounds check it first. A sound that ends by itself keeps its
 * record until a later playSound prunes it.
 */
#include "libs/custom_libs/AudioManager.hpp"

#include <cstdlib>
#include <engine/core/Runtime.hpp>

namespace client {
namespace {

// The runtime is looked up when the module is made, not when this static object registers it.
const RegisterModule kModule(AudioManager::kPath, [] {
  return std::make_shared<AudioManager>(engine::Runtime::current());
});

constexpr double kStopFadeMs = 200;

}  // namespace

const std::array<AudioManager::Entry, 31>& AudioManager::sounds() {
  // Keep the size in step with the rows: a missing row would leave null pointers, which the
  // constructor would then use as key and file.
  static constexpr std::array<Entry, 31> table{{
      {ALL_TIMER, "data/audio/general/all_timer.mp3"},
      {AVATAR_TITLE_SELECT, "data/audio/general/avatar_title_select.mp3"},
      {CHAT_RECEIVE, "data/audio/general/chat_message_receive.mp3"},
      {CHAT_SEND, "data/audio/general/chat_message_send.mp3"},
      {CONNECTED, "data/audio/general/loading_serverconnected.mp3"},
      {LOBBY_JOIN_LEAVE, "data/audio/general/lobby_joinleave.mp3"},
      {CLOSE_BTN, "data/audio/general/button_close.mp3"},
      {SCORE_POINTS, "data/audio/general/scorescreen_pointsincrement.mp3"},
      {SHOP_BUY, "data/audio/general/shop_buy.mp3"},
      {INGAME_GUESSED, "data/audio/ingame/ingame_guessed.mp3"},
      {INGAME_HINT, "data/audio/ingame/ingame_hint.mp3"},
      {INGAME_INCREASETIME, "data/audio/ingame/ingame_increasetime.mp3"},
      {INGAME_LAST10SEC, "data/audio/ingame/ingame_lasttensec.mp3"},
      {INGAME_REWARDS, "data/audio/ingame/ingame_rewards.mp3"},
      {INGAME_TIMEUP, "data/audio/ingame/ingame_timeup.mp3"},
      {INGAME_TOOLSCLICK, "data/audio/ingame/ingame_tools_click.mp3"},
      {INGAME_WINNER, "data/audio/ingame/ingame_winner.mp3"},
      {INGAME_WORDSWAP, "data/audio/ingame/ingame_wordswap.mp3"},
      {INGAME_GUESSED_POPUP, "data/audio/ingame/ingame_guessed_popup.mp3"},
      {INGAME_NOTGUESSED_POPUP, "data/audio/ingame/ingame_notguessed_popup.mp3"},
      {ALL_BUTTON, "data/audio/mainmenu/mainmenu_all_buttons.mp3"},
      {MAINMENU_BOTTOM_BTN, "data/audio/mainmenu/mainmenu_bottom_buttons.mp3"},
      {MAINMENU_CHALLENGE_COMPLETE, "data/audio/mainmenu/mainmenu_challenge_complete.mp3"},
      {MAINMENU_PHOTO_MOVE, "data/audio/mainmenu/mainmenu_level_photo_move.mp3"},
      {MAINMENU_LEVEL_UP, "data/audio/mainmenu/mainmenu_levelup_popup.mp3"},
      {MAINMENU_PLAY, "data/audio/mainmenu/mainmenu_start_click.mp3"},
      {MAINMENU_THEME, "data/audio/mainmenu/mainmenu_theme.mp3"},
      {MAINMENU_TITLE, "data/audio/mainmenu/mainmenu_title.mp3"},
      {TREASURE, "data/audio/treasure/treasure_card_reward.mp3"},
      {TREASURE_SCROLL, "data/audio/treasure/treasure_card_scroll.mp3"},
      {TREASURE_OPEN, "data/audio/treasure/tresure_open.mp3"},
  }};
  return table;
}

AudioManager::AudioManager(engine::Runtime& runtime)
    : runtime_(runtime), audio_(runtime.service<engine::audio::Audio>()) {
  // Seeds the C library generator, which the whole process shares, from the clock's whole seconds.
  std::srand(static_cast<unsigned>(runtime.epochSeconds()));
  for (const Entry& e : sounds()) {
    if (auto sound = audio_.loadSound(e.file)) loaded_[e.key] = std::move(sound);
  }
  // Five sound channels plus the music channel.
  audio_.reserveChannels(5 + 1);
}

// Take a record of channel 3 started at 1000: if channel 3 now plays something started at 5000,
// the record is dead. Exact comparison works because the stored time was copied from this same
// field.
bool AudioManager::live(const Record& r) {
  engine::audio::ChannelState st = audio_.channel(r.channel);
  return st.playing && st.startedAtMs == r.startedAtMs;
}

void AudioManager::prune() {
  // A record whose channel has finished (or now carries another playback) is dropped, so a
  // later stop never cuts a sound it did not start.
  for (auto it = records_.begin(); it != records_.end();) {
    // erase returns the next element, so neither loop steps from a removed one. A key left without
    // ids goes too.
    auto& ids = it->second;
    for (auto r = ids.begin(); r != ids.end();)
      r = live(r->second) ? std::next(r) : ids.erase(r);
    it = ids.empty() ? records_.erase(it) : std::next(it);
  }
}

std::optional<std::string> AudioManager::playSound(const std::string& key,
                                                   const nlohmann::json& options) {
  if (MUTE) return std::nullopt;
  prune();
  int channel = audio_.findFreeChannel(kFirstSoundChannel);
  if (channel <= 0) {
    engine::print("AudioManager: no free channel, " + key + " not played");
    return std::nullopt;
  }
  // The id is given out before the sound is looked up, so an unloaded key or a failed play still
  // returns one. No record exists for it, and stopLoopingSounds then does nothing.
  std::string id = std::to_string(++counter_);
  const bool hasOptions = options.is_object();
  if (hasOptions && options.contains("volume") && options["volume"].is_number())
    audio_.setVolume(channel, options["volume"].get<double>());
  auto sound = loaded_.find(key);
  if (sound != loaded_.end()) {
    engine::audio::PlayOptions play;
    play.channel = channel;
    if (hasOptions && options.contains("duration") && options["duration"].is_number())
      play.durationMs = options["duration"].get<double>();
    // Only whole JSON numbers count: 2 is passed on, while 2.0 is a float and is ignored.
    if (hasOptions && options.contains("loops") && options["loops"].is_number_integer())
      play.loops = options["loops"].get<int>();
    // The start time is read back only after play succeeds, as it is what live() compares later.
    if (audio_.play(sound->second, play) > 0)
      records_[key][id] = Record{channel, audio_.channel(channel).startedAtMs};
  }
  return id;
}

// Covers every recorded playback, whether it loops or not.
void AudioManager::stopAllLoopingSounds() {
  for (auto& [key, ids] : records_)
    for (auto& [id, rec] : ids)
      if (live(rec)) audio_.stop(rec.channel);
  records_.clear();
}

void AudioManager::muteAll() {
  MUTE = true;
  // The music channel carries nothing: there is no music to stop.
  stopAllLoopingSounds();
  // Also silences channels that have no record here.
  audio_.stopAll();
}

void AudioManager::unMuteAll() {
  // Sounds cut by muteAll do not resume, as their records are gone; only new calls to playSound
  // are heard.
  MUTE = false;
  playThemeMusic();  // the app has no theme music: nothing plays
}

void AudioManager::stopLoopingSounds(const std::string& key, const std::string& id) {
  auto k = records_.find(key);
  if (k == records_.end() || !k->second.count(id)) return;
  // A copy, because the timer needs the channel and start time even if the map entry is gone by
  // then.
  Record rec = k->second[id];
  if (live(rec)) audio_.fadeOut(rec.channel, kStopFadeMs);
  runtime_.timers().performWithDelay(kStopFadeMs, [this, key, id, rec](const engine::TimerEvent&) {
    // muteAll may have emptied the records meanwhile.
    auto kk = records_.find(key);
    // Ids come from a counter that only grows, so an id still found after the delay is the same
    // playback.
    if (kk == records_.end() || !kk->second.count(id)) return;
    // Checked again, since the channel may have passed to another sound during the 200 ms fade.
    if (live(rec)) audio_.stop(rec.channel);
    kk->second.erase(id);
    if (kk->second.empty()) records_.erase(kk);
  });
}

// Builds a separate map without the start times, so changing the result does not affect the
// service.
std::map<std::string, std::map<std::string, int>> AudioManager::records() const {
  std::map<std::string, std::map<std::string, int>> out;
  for (auto& [key, ids] : records_)
    for (auto& [id, rec] : ids)
      out[key][id] = rec.channel;
  return out;
}

}  // namespace client
