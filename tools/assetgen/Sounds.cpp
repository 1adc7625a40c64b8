// The 31 sound effects: short synthesised tones and chimes, written as 16-bit mono WAV. Each is
// stored beside its listed name with the ".wav" extension.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Generator.hpp"

namespace assetgen {

namespace {

constexpr int kRate = 22050;

struct Note {
  double freq;    // Hz; 0 is a rest
  double start;   // s
  double length;  // s
};

struct SoundSpec {
  const char* file;  // listed name under data/audio/
  std::vector<Note> notes;
  double volume;
  // Plays noise in place of tones; the frequency is then ignored, which is why such entries give 0
  // and still sound.
  bool noise = false;
};

// Numbers are copied straight from memory, so the little-endian layout that WAV requires comes
// from the host. A failed stream stays failed, so the one check at the end covers each write.
void writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& pcm) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream os(file, std::ios::binary | std::ios::trunc);
  auto u32 = [&](std::uint32_t v) { os.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { os.write(reinterpret_cast<const char*>(&v), 2); };
  std::uint32_t bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  os.write("RIFF", 4);
  // Size of what follows this field: 4 for "WAVE", 8 + 16 for the format chunk and 8 for the data
  // header make 36, plus the samples.
  u32(36 + bytes);
  os.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  os.write("data", 4);
  u32(bytes);
  os.write(reinterpret_cast<const char*>(pcm.data()), bytes);
  if (!os) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::int16_t> render(const SoundSpec& s) {
  double end = 0;
  for (auto& n : s.notes)
    end = std::max(end, n.start + n.length);
  // The extra sample makes up for the fraction cut off and keeps the buffer from being empty when
  // there are no notes.
  std::vector<double> mix(static_cast<std::size_t>(end * kRate) + 1, 0.0);
  // A fixed start gives the same noise on each run; it carries on from note to note.
  std::uint32_t seed = 12345;
  for (auto& n : s.notes) {
    auto first = static_cast<std::size_t>(n.start * kRate);
    auto count = static_cast<std::size_t>(n.length * kRate);
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      // Rises over the first 5 ms, then decays in step with the note's own length, to about
      // exp(-3.5) = 0.03 at its end. With length 0 the loop does not run, so nothing is divided by
      // it.
      double env = std::min(1.0, t / 0.005) * std::exp(-3.5 * t / n.length);
      double v;
      if (s.noise) {
        seed = seed * 1664525u + 1013904223u;
        v = ((seed >> 9) / 8388608.0 - 1.0) * 0.6;
      } else {
        // The octave above is mixed in at 0.3, so the sum can pass 1 even for one note. A
        // frequency of 0 makes both sines 0, hence the rest.
        v = std::sin(2 * M_PI * n.freq * t) + 0.3 * std::sin(4 * M_PI * n.freq * t);
      }
      mix[first + i] += v * env;
    }
  }
  std::vector<std::int16_t> pcm(mix.size());
  // Clipping comes before the conversion, as overlapping notes can add up past 1; a full-scale
  // 32000 stays within the 16-bit limit of 32767.
  for (std::size_t i = 0; i < mix.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::clamp(mix[i] * s.volume, -1.0, 1.0) * 32000);
  return pcm;
}

// Starts a note every step seconds, each lasting length: three notes with 0.1 and 0.25 start at 0,
// 0.1 and 0.2 and end at 0.45 s. A step shorter than length makes them overlap, a longer one
// leaves gaps.
std::vector<Note> chime(std::initializer_list<double> freqs, double step, double length) {
  std::vector<Note> out;
  double t = 0;
  for (double f : freqs)
    out.push_back({f, t, length}), t += step;
  return out;
}

}  // namespace

void writeSounds(const Context& ctx) {
  const double C5 = 523.25, E5 = 659.25, G5 = 783.99, C6 = 1046.5, A4 = 440.0, F4 = 349.23,
               D5 = 587.33, B4 = 493.88;
  const std::vector<SoundSpec> sounds{
      {"general/all_timer.mp3", {{880, 0, 0.08}}, 0.5},
      {"general/avatar_title_select.mp3", chime({G5, C6}, 0.07, 0.15), 0.4},
      {"general/chat_message_receive.mp3", chime({E5, C5}, 0.08, 0.15), 0.4},
      {"general/chat_message_send.mp3", chime({C5, E5}, 0.08, 0.15), 0.4},
      {"general/loading_serverconnected.mp3", chime({C5, E5, G5}, 0.1, 0.25), 0.4},
      {"general/lobby_joinleave.mp3", chime({A4, D5}, 0.09, 0.15), 0.4},
      {"general/button_close.mp3", chime({G5, C5}, 0.05, 0.1), 0.4},
      {"general/scorescreen_pointsincrement.mp3", {{C6, 0, 0.05}}, 0.4},
      {"general/shop_buy.mp3", chime({C5, G5, C6}, 0.06, 0.2), 0.4},
      {"ingame/ingame_guessed.mp3", chime({E5, G5, C6}, 0.07, 0.2), 0.4},
      {"ingame/ingame_hint.mp3", chime({D5, G5}, 0.08, 0.2), 0.4},
      {"ingame/ingame_increasetime.mp3", chime({C5, D5, E5, G5}, 0.05, 0.15), 0.4},
      {"ingame/ingame_lasttensec.mp3", {{1320, 0, 0.08}}, 0.5},
      {"ingame/ingame_rewards.mp3", chime({C5, E5, G5, C6}, 0.1, 0.3), 0.4},
      {"ingame/ingame_timeup.mp3", chime({G5, E5, C5}, 0.15, 0.3), 0.5},
      {"ingame/ingame_tools_click.mp3", {{2000, 0, 0.03}}, 0.3},
      {"ingame/ingame_winner.mp3", chime({C5, E5, G5, C6, G5, C6}, 0.12, 0.3), 0.4},
      {"ingame/ingame_wordswap.mp3", {{0, 0, 0.15}}, 0.3, true},
      {"ingame/ingame_guessed_popup.mp3", chime({C5, E5, G5, C6}, 0.08, 0.35), 0.4},
      {"ingame/ingame_notguessed_popup.mp3", chime({E5, C5, A4, F4}, 0.12, 0.35), 0.4},
      {"mainmenu/mainmenu_all_buttons.mp3", {{1200, 0, 0.05}}, 0.35},
      {"mainmenu/mainmenu_bottom_buttons.mp3", {{900, 0, 0.06}}, 0.35},
      {"mainmenu/mainmenu_challenge_complete.mp3", chime({C5, E5, G5, C6}, 0.09, 0.3), 0.4},
      {"mainmenu/mainmenu_level_photo_move.mp3", {{0, 0, 0.2}}, 0.2, true},
      {"mainmenu/mainmenu_levelup_popup.mp3", chime({C5, E5, G5, C6, E5, C6}, 0.1, 0.35), 0.4},
      {"mainmenu/mainmenu_start_click.mp3", chime({G5, C6}, 0.05, 0.15), 0.4},
      {"mainmenu/mainmenu_theme.mp3",
       chime({C5, E5, G5, E5, F4, A4, C5, A4, G5, B4, D5, B4, C5, E5, G5, C6}, 0.25, 0.45), 0.3},
      {"mainmenu/mainmenu_title.mp3", chime({G5, C6, E5, C6}, 0.1, 0.3), 0.4},
      {"treasure/treasure_card_reward.mp3", chime({C5, E5, G5, C6, E5 * 2}, 0.08, 0.4), 0.4},
      {"treasure/treasure_card_scroll.mp3",
       chime({C6, C6, C6, C6, C6, C6, C6, C6, C6, C6, C6, C6}, 0.45, 0.05), 0.3},
      {"treasure/tresure_open.mp3", chime({C5, G5}, 0.12, 0.4), 0.4},
  };
  // Checked before the first file is written; adding or removing an entry means changing the 31
  // too.
  if (sounds.size() != 31) throw std::runtime_error("the sound table must hold 31 entries");
  for (const auto& s : sounds) {
    std::filesystem::path listed = ctx.out / "data/audio" / s.file;
    writeWav(listed.replace_extension(".wav"), render(s));
  }
}

}  // namespace assetgen
