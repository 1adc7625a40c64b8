/*
 * Turns a notice into the options record that the message dialog reads, and holds the text helpers
 * for names and the lives countdown. noticeOptions picks a table row and fills the keys okpopup
 * looks for; cutUtf8 does the cutting for both it and shortName. LivesCountdown is clamped when
 * read from a record, and step() then takes it down to 00:00.
 */
#include "scripts/class/popupText.hpp"

#include <utf8.h>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace client::popup_text {

const NoticeText& notice(Notice n) {
  for (const auto& row : kNotices) {
    if (row.notice == n) return row;
  }
  // A value without a row gets the first one, so the returned reference always points at a real
  // row.
  return kNotices[0];
}

nlohmann::json noticeOptions(Notice n, std::optional<std::string> text,
                             std::optional<std::string> name) {
  const NoticeText& row = notice(n);
  nlohmann::json o = {{"okPopUp", true},
                      {"FontSize_head", 70},
                      {"FontSize_text", row.textSize},
                      {"msgg", row.msgg}};
  if (row.hasHeadline) o["headLinetext"] = row.headline;
  std::string body = text ? *text : std::string(row.text);
  // The name "Alexander" is cut to 7 bytes, which gives "Oops, Alexand has left the party!".
  if (n == Notice::InviterLeftParty) {
    body += cutUtf8(name.value_or(""), kInviterNameBytes) + kInviterLeftTail;
  }
  o["text"] = body;
  if (n == Notice::ConnectionLost) o["isDisconnected"] = true;
  return o;
}

std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
  std::string valid;
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
  // The size is tested after the repair, because a replacement character takes three bytes and can
  // push a short input over the limit. "aé" is three bytes long, so a limit of 2 gives "a".
  if (valid.size() <= maxBytes) return valid;
  auto it = valid.begin();
  auto end = valid.begin();
  while (it != valid.end()) {
    auto next = it;
    utf8::unchecked::next(next);
    if (static_cast<std::size_t>(next - valid.begin()) > maxBytes) break;
    it = next;
    end = it;
  }
  return std::string(valid.begin(), end);
}

std::string shortName(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  return cutUtf8(name, maxBytes) + "..";
}

namespace {
int wholeField(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  double v = it->get<double>();
  if (!std::isfinite(v) || v <= 0) return 0;
  if (v > 5999) return 5999;  // nothing longer than the MM:SS form can hold
  return static_cast<int>(v);
}
}  // namespace

LivesCountdown LivesCountdown::fromRecord(const nlohmann::json& lifeTimerRecord) {
  LivesCountdown c;
  c.minutes = wholeField(lifeTimerRecord, "minutes");
  c.seconds = wholeField(lifeTimerRecord, "seconds");
  // Extra seconds are dropped, not carried: 1 minute 75 seconds becomes 01:59.
  if (c.seconds > 59) c.seconds = 59;
  return c;
}

// 01:00 becomes 00:59. The step from 00:01 to 00:00 still answers true; the call after it answers
// false.
bool LivesCountdown::step() {
  if (done()) return false;
  if (seconds == 0) {
    --minutes;
    seconds = 59;
  } else {
    --seconds;
  }
  return true;
}

std::string LivesCountdown::text() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

}  // namespace client::popup_text
