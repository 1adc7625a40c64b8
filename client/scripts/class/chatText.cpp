#include "scripts/class/chatText.hpp"

#include "scripts/class/popupText.hpp"

namespace client::chat_text {

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isWhite(text[b]))
    ++b;
  while (e > b && isWhite(text[e - 1]))
    --e;
  return std::string(text.substr(b, e - b));
}

namespace {

// Pieces of at most `width` bytes, each ending on a character boundary, joined by line breaks.
std::string cutIntoLines(const std::string& text, std::size_t width) {
  std::string kept = popup_text::cutUtf8(text, kUnbrokenKeep);
  std::string out;
  std::string_view rest = kept;
  while (!rest.empty()) {
    std::string piece = popup_text::cutUtf8(rest, width);
    if (piece.empty()) break;  // cannot happen with width >= 4
    if (!out.empty()) out += '\n';
    out += piece;
    rest.remove_prefix(piece.size());
  }
  return trim(out);
}

// Replaces the white space before a word by a line break when the word would end more than
// `width` bytes after the start of its line. Positions are those of the unchanged text.
std::string wrapWords(const std::string& text, std::size_t width, std::string_view indent,
                      std::string_view indent1) {
  std::string out(indent1);
  long long here = 1 - static_cast<long long>(indent1.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && !isWhite(text[i]))
    out += text[i++];
  while (i < n) {
    std::size_t spaceStart = i;
    while (i < n && isWhite(text[i]))
      ++i;
    std::size_t wordStart = i;
    while (i < n && !isWhite(text[i]))
      ++i;
    std::string_view space(text.data() + spaceStart, wordStart - spaceStart);
    std::string_view word(text.data() + wordStart, i - wordStart);
    if (word.empty()) {
      out += space;  // trailing white space (not after a trim)
      break;
    }
    const long long p = static_cast<long long>(wordStart) + 1;
    const long long e = static_cast<long long>(i) + 1;
    if (e - here > static_cast<long long>(width)) {
      here = p - static_cast<long long>(indent.size());
      out += '\n';
      out += indent;
    } else {
      out += space;
    }
    out += word;
  }
  return out;
}

}  // namespace

std::optional<std::string> textWrap(const std::optional<std::string>& text, std::size_t width,
                                    std::string_view indent, std::string_view indent1) {
  if (!text) return std::nullopt;
  std::string t = trim(*text);
  if (t.size() > width && t.find(' ') == std::string::npos) return cutIntoLines(t, width);
  return wrapWords(t, width, indent, indent1);
}

double bubbleHeight(double measured) {
  if (measured > 250 && measured < 500) return measured + 10;
  if (measured > 500) return measured - 20;
  return measured + 30;
}

std::optional<std::string> HeldText::edit(const std::string& fieldText) {
  std::optional<std::string> undo;
  if (held_ && held_->size() > kHeldLimit) {
    undo = *held_;
  } else {
    held_ = fieldText;
  }
  placeholder_ = held_ && *held_ == " ";
  return undo;
}

std::optional<std::string> HeldText::toSend() const {
  if (!held_) return std::nullopt;
  std::string t = trim(*held_);
  if (t.empty()) return std::nullopt;
  return t;
}

void HeldText::sent() {
  held_ = afterSend_;
  placeholder_ = true;
}

}  // namespace client::chat_text
