#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/audio/Audio.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace engine {
class Runtime;
}

namespace client {

// How a music stream plays.
struct AudioMusicOptions {
  double volume = 1;
  int loops = -1;  // forever unless told otherwise
  bool fadeIn = false;
};

// The app's one sound service (library AUDIO_MANAGER): 31 sounds loaded at start, played by key
// on the first free channel from 3 upward, none while muted.
class AudioManager : public Module {
 public:
  static constexpr const char* kPath = "libs/custom_libs/AudioManager";
  static constexpr client::LibraryKey kKey{"AUDIO_MANAGER"};

  struct Entry {
    const char* key;
    const char* file;
  };
  // Key strings equal the constants' names, except CLOSE_BTN.
  static constexpr const char* ALL_TIMER = "ALL_TIMER";
  static constexpr const char* AVATAR_TITLE_SELECT = "AVATAR_TITLE_SELECT";
  static constexpr const char* CHAT_RECEIVE = "CHAT_RECEIVE";
  static constexpr const char* CHAT_SEND = "CHAT_SEND";
  static constexpr const char* CONNECTED = "CONNECTED";
  static constexpr const char* LOBBY_JOIN_LEAVE = "LOBBY_JOIN_LEAVE";
  static constexpr const char* CLOSE_BTN = "CLOSE";
  static constexpr const char* SCORE_POINTS = "SCORE_POINTS";
  static constexpr const char* SHOP_BUY = "SHOP_BUY";
  static constexpr const char* INGAME_GUESSED = "INGAME_GUESSED";
  static constexpr const char* INGAME_HINT = "INGAME_HINT";
  static constexpr const char* INGAME_INCREASETIME = "INGAME_INCREASETIME";
  static constexpr const char* INGAME_LAST10SEC = "INGAME_LAST10SEC";
  static constexpr const char* INGAME_REWARDS = "INGAME_REWARDS";
  static constexpr const char* INGAME_TIMEUP = "INGAME_TIMEUP";
  static constexpr const char* INGAME_TOOLSCLICK = "INGAME_TOOLSCLICK";
  static constexpr const char* INGAME_WINNER = "INGAME_WINNER";
  static constexpr const char* INGAME_WORDSWAP = "INGAME_WORDSWAP";
  static constexpr const char* INGAME_GUESSED_POPUP = "INGAME_GUESSED_POPUP";
  static constexpr const char* INGAME_NOTGUESSED_POPUP = "INGAME_NOTGUESSED_POPUP";
  static constexpr const char* ALL_BUTTON = "ALL_BUTTON";
  static constexpr const char* MAINMENU_BOTTOM_BTN = "MAINMENU_BOTTOM_BTN";
  static constexpr const char* MAINMENU_CHALLENGE_COMPLETE = "MAINMENU_CHALLENGE_COMPLETE";
  static constexpr const char* MAINMENU_PHOTO_MOVE = "MAINMENU_PHOTO_MOVE";
  static constexpr const char* MAINMENU_LEVEL_UP = "MAINMENU_LEVEL_UP";
  static constexpr const char* MAINMENU_PLAY = "MAINMENU_PLAY";
  static constexpr const char* MAINMENU_THEME = "MAINMENU_THEME";
  static constexpr const char* MAINMENU_TITLE = "MAINMENU_TITLE";
  static constexpr const char* TREASURE = "TREASURE";
  static constexpr const char* TREASURE_SCROLL = "TREASURE_SCROLL";
  static constexpr const char* TREASURE_OPEN = "TREASURE_OPEN";

  static const std::array<Entry, 31>& sounds();

  static constexpr int kFirstSoundChannel = 3;

  explicit AudioManager(engine::Runtime& runtime);

  // The one object; `new` of the module.
  AudioManager& new_() { return *this; }

  // Options: `volume` (0..1, set on the channel first), `duration` (ms); `channel` is always
  // chosen here; `loops` goes to the platform. Returns the playback id, or nothing when muted
  // or when no channel is free.
  std::optional<std::string> playSound(const std::string& key,
                                       const nlohmann::json& options = nullptr);
  void muteAll();
  void unMuteAll();
  void stopLoopingSounds(const std::string& key, const std::string& id);
  void stopAllLoopingSounds();

  // Music, streamed on channel 1 by its name in the music list. The app's list is empty and its
  // theme, game and tutorial names are undefined, so none of these plays anything.
  static constexpr int kMusicChannel = 1;
  static constexpr double kMusicFadeMs = 2000;
  using MusicOptions = AudioMusicOptions;
  static const std::map<std::string, std::string>& musicList();
  // False when the name is not in the list (or the file does not load).
  bool playMusic(const std::string& name, MusicOptions options = {});
  bool playMusicWithFadeIn(const std::string& name, MusicOptions options = {});
  void pauseMusic();
  void stopMusic();
  void stopMusicWithFadeOut();
  void muteMusic();
  void unmuteMusic();
  bool playThemeMusic();
  bool playGameMusic();
  bool playTutorialMusic();
  // Forgets the loaded sounds and the music.
  void clean();

  bool MUTE = false;
  bool isLoaded(const std::string& key) const { return loaded_.count(key) > 0; }
  // Live playback records: key -> id -> channel.
  std::map<std::string, std::map<std::string, int>> records() const;

 private:
  struct Record {
    int channel = 0;
    double startedAtMs = 0;
  };
  void prune();
  bool live(const Record& r);

  engine::Runtime& runtime_;
  engine::audio::Audio& audio_;
  std::map<std::string, engine::audio::SoundHandle> loaded_;
  std::map<std::string, std::map<std::string, Record>> records_;
  long long counter_ = 0;
  engine::audio::SoundHandle music_;
  double musicVolume_ = 1;
};

}  // namespace client
