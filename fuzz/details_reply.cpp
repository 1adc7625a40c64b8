// The start-up details reply and what it carries as JSON inside text (the friends lists, the
// party details, the chat backlog), then the answers to the friend batches it starts: parts of
// the input split at 0x01 bytes, each part one reply as the message decoder hands it on. The
// data-handler client stores what it takes in a real profile store, whose record must stay
// one a start reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <engine/core/JsonText.hpp>
#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "InputParts.hpp"
#include "client/fakes.hpp"
#include "libs/others/Secrets.hpp"
#include "scripts/class/dbDealer.hpp"

namespace {

engine::Runtime& runtime() {
  static engine::Runtime rt([] {
    engine::RuntimeOptions o;
    o.virtualClock = true;
    o.dataDir = std::filesystem::temp_directory_path() / "pictorio-fuzz-details";
    return o;
  }());
  return rt;
}

// Not initialised: the store keeps everything in memory and writes nothing, so an input costs
// the reply's handling, not record writes (its record is checked instead). One store for every
// input, emptied first.
const std::shared_ptr<MemoryProfileStorage>& storage() {
  static const auto kept = std::make_shared<MemoryProfileStorage>();
  return kept;
}

ProfileManager& store() {
  static ProfileManager profile(storage());
  return profile;
}

nlohmann::json reply(std::string_view part) {
  // The decoder hands on JSON when the body is JSON, else the text itself.
  if (auto v = engine::parseJson(part, "a fuzzed reply")) return std::move(*v);
  return nlohmann::json(std::string(part));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime().console().setSink([](const std::string&) {});
  store().setLogSink([](const std::string&) {});
  store().setUserPropertySink([](const std::string&, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzzing::inputParts(data, size, 17);
  auto& rt = runtime();
  ProfileManager& profile = store();
  profile.record() = nlohmann::json::object();
  profile.setMsgTable(nlohmann::json::object());
  profile.setUserID(std::string("G42"));
  profile.setsecretKey(std::string("fuzz-key"));
  {
    RecordingRequester net;
    dbDealer db(profile, &net, rt.timers());
    db.setLogSink([](const std::string&) {});
    db.fetchDetails([](const nlohmann::json&) {});
    // Each part answers the oldest request still waiting; delayed retries and the party
    // invitation come due in between.
    std::size_t next = 0;
    for (const auto& part : parts) {
      while (next < net.sent.size() && !net.sent[next].callback)
        ++next;
      if (next >= net.sent.size()) {
        rt.timers().fireDue(rt.now() + 6000);
        if (next >= net.sent.size()) break;
      }
      net.answer(next++, reply(part));
    }
    rt.timers().fireDue(rt.now() + 6000);
    // Whatever the replies held, the store could write it and read it back.
    if (!engine::readableBack(profile.record())) std::abort();
    for (const auto& [partner, list] : profile.getMsgTable().items()) {
      if (!engine::readableBack(list)) std::abort();
    }
  }
  rt.timers().cancelAll();
  rt.console().clearLines();

  client::secrets::forget("fuzz-key");
  // The stand-in store logs every write; an input must not leave its writes behind.
  // Its entries are keyed by the partners' ids, which come from the input.
  storage()->writes.clear();
  storage()->entries.clear();
  // What the input stored goes within the input: libFuzzer scans for leaks after every input
  // whose allocations and frees differ, also when it frees what the one before left.
  profile.record() = nlohmann::json::object();
  profile.setMsgTable(nlohmann::json::object());
  return 0;
}
