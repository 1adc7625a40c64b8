// The start-up files as the client reads them: the first byte picks the file (the maintenance
// and version notice, the price list, the iOS remote values, or providers.json of the data dir),
// the rest is its text. Each goes through the one JSON reader and the handler the loading scene
// or the stand-ins use, with the profile and unlock catalogues they update.
#include <cstddef>
#include <cstdint>
#include <engine/core/JsonText.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/RemoteConfig.hpp>
#include <engine/plugins/providers/ScriptedAnswers.hpp>
#include <filesystem>
#include <string>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "client/fakes.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Module.hpp"
#include "scripts/authentication/RemoteConfig.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/scenes/LoadingScene.hpp"

namespace {

struct App {
  engine::Runtime rt{[] {
    engine::RuntimeOptions o;
    o.virtualClock = true;
    o.dataDir = std::filesystem::temp_directory_path() / "pictorio-fuzz-startup";
    return o;
  }()};
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  std::shared_ptr<ProfileManager> profile;
  nlohmann::json baseline;  // the record as the profile starts
  App() {
    rt.console().setSink([](const std::string&) {});
    auto& state = rt.service<client::AppState>();
    auto& cfg = state.makeConfig();
    profile = std::make_shared<ProfileManager>(storage);
    profile->setLogSink([](const std::string&) {});
    profile->setUserPropertySink([](const std::string&, const std::string&) {});
    // A stored record with its level table stored empty (which no start-up file reads): each
    // save and each restore below then costs the fields the files change, not fifty rows.
    storage->entries[profile_record::kEntryName] = R"({"coinsToSkipTab":[]})";
    profile->initialize();
    baseline = profile->record();
    cfg.class_.put("PROFILE_MANAGER", client::hold(profile));
    cfg.class_.put("UNLOCK_MANAGER", state.modules.require("scripts/class/unlockManager"));
    cfg.class_.put("REMOTE_CONFIG", state.modules.require("scripts/authentication/RemoteConfig"));
  }
  // Back to the starting record in one walk of both (their keys are in the same order), each
  // value compared once: a whole copy, or a lookup per key, would cost more than the input.
  void restoreRecord() {
    auto& record = profile->record().get_ref<nlohmann::json::object_t&>();
    const auto& want = baseline.get_ref<const nlohmann::json::object_t&>();
    auto it = record.begin();
    for (auto w = want.begin(); w != want.end(); ++w) {
      int order = 1;  // the record's next key is past this one, or there is none
      while (it != record.end() && (order = it->first.compare(w->first)) < 0)
        it = record.erase(it);  // a key the start had not
      if (it == record.end() || order > 0) {
        record.emplace_hint(it, w->first, w->second);  // a key an input removed
        continue;
      }
      if (it->second != w->second) it->second = w->second;
      ++it;
    }
    record.erase(it, record.end());
  }
};

App& app() {
  static App a;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  app();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto& a = app();
  // Every exit puts the runtime and the profile back as they were: libFuzzer scans for leaks
  // after each input whose allocations and frees differ, also when it frees what the one before
  // left, and a scan costs far more than the input.
  struct Reset {
    App& a;
    ~Reset() {
      a.rt.timers().cancelAll();
      a.rt.console().clearLines();
      a.restoreRecord();
      a.storage->writes.clear();
      a.storage->entries.clear();
    }
  } reset{a};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto parsed = engine::parseJson(text, "a fuzzed start-up file");
  if (!parsed) return 0;
  // The loading scene hands on objects only.
  const nlohmann::json file = parsed->is_object() ? std::move(*parsed) : nlohmann::json();
  switch (data[0] % 4) {
    case 0:
      client::run().keyVerCode = 0;
      client::optionalUpdate = true;
      client::LoadingScene::applyMaintenanceNotice(file);
      if (auto* f = client::popupuiClass::getInstace()) {
        f->destroy();
        a.rt.runPass();  // a removed dialog is released at the end of a pass
      }
      break;
    case 1:
      client::LoadingScene::applyPriceList(file);
      break;
    case 2:
      if (auto* remote = client::find<client::RemoteConfig>()) remote->iosRemoteKeyFile(file);
      break;
    default: {
      // providers.json: every stand-in reads its part of it.
      const nlohmann::json& all = file;
      if (!all.is_object()) break;
      for (const char* name : {"facebook", "playGames", "googleSignIn", "gameCenter"}) {
        auto it = all.find(name);
        (void)engine::providers::ProviderScript::fromJson(it == all.end() ? nlohmann::json() : *it);
      }
      (void)engine::providers::RemoteConfigScript::fromJson(
          all.value("remoteConfig", nlohmann::json()), {});
      break;
    }
  }
  return 0;
}
