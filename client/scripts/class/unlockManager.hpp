/*
 * Declares the manager that answers catalogue lookups and runs coin purchases. Lookups read the
 * manager's own tables and the profile, while purchases also need a server link and, for refusals,
 * a dialog factory. Both can be set after construction, and the purchase methods consult them when
 * they run. A purchase reports its result through an optional callback, usually later than the
 * call itself.
 */
#pragma once

#include <array>
#include <engine/core/Liveness.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripts/DialogPort.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/class/unlockCatalogue.hpp"

class ProfileManager;

// The unlock catalogues, the level-task table and the coin unlocks. Prices start from the
// catalogue's defaults at every start; only updateCost changes them. Nothing of it is stored.
class unlockManager {
 public:
  static constexpr client::ServiceKey kKey{"UNLOCK_MANAGER"};
  using UnlockCallback = std::function<void(bool unlocked)>;
  unlockManager(ProfileManager& profile, client::ServerPort* net);
  // Takes effect from the next purchase; null makes purchases drop silently. The port is not
  // owned, so it must stay alive while set.
  void setNetRequester(client::ServerPort* net) { net_ = net; }
  // The dialog factory the coin unlocks use.
  void setDialogs(std::shared_ptr<client::DialogPort> dialogs) { dialogs_ = std::move(dialogs); }
  // The app's dialog factory (POPUPUI_CLASS).
  static std::shared_ptr<client::DialogPort> factoryDialogs();
  // An empty sink sends log lines back to the engine console.
  void setLogSink(std::function<void(const std::string&)> sink) { log_ = std::move(sink); }

  // Applies the remote price list (costOverrides).
  void updateCost(const nlohmann::json& costOverrides);

  // A reference to the live table: a later updateCost shows through it, and it must not outlive
  // the manager.
  const std::vector<avatarEntry>& getAvatarDetails() const { return avatars_; }
  // A fixed list of 20 ids from the catalogue constants, not derived from the table above.
  const std::array<std::string_view, 20>& getAvatarIds() const {
    return unlock_catalogue::kAvatarIds;
  }
  int getAvatarCoins(std::string_view id) const;
  std::string_view getAvatarFrame(std::optional<std::string_view> id) const;
  static bool amIChooseedMyPicAsAvatar(std::optional<std::string_view> id);
  bool checkAvatarisUnlocked(std::string_view id) const;
  bool checkAllAvatarUnlocked() const;

  const std::vector<titleEntry>& getTitleDetails() const { return titles_; }
  const std::array<std::string_view, 20>& getTiTleIds() const {
    return unlock_catalogue::kTitleIds;
  }
  int getTitleCoins(std::string_view id) const;
  std::optional<std::string_view> getTitleFrame(std::optional<std::string_view> id) const;
  // Always gives a text: a missing or unknown id gets that of the last title in the table.
  std::string_view getTitleText(std::optional<std::string_view> id) const;
  bool checkTitleisUnlocked(std::string_view id) const;
  bool checkAllTitlesUnlocked() const;

  const std::vector<drawToolEntry>& getAllToolsDetails() const { return tools_; }
  static std::optional<std::string_view> getIdofDrawTool(std::string_view name);
  int getDrawToolCoins(std::string_view drawToolId) const;
  std::optional<std::string_view> getDrawToolFrame(std::string_view drawToolId) const;
  bool checkDrawingToolsisUnlocked(std::string_view id) const;
  bool checkAllToolsUnlocked() const;
  bool checkAllColorsUnlocked() const;

  // Level lookups; levels outside 1 to 51 read the nearest row.
  int getCoinsToSkip(int level) const;
  std::string_view getText(int level) const;
  std::optional<std::string_view> didIgotTitleByCompleteingLevel(int level) const;
  bool didIgotTreasureByCompleteingLevel(int level) const;
  int MaximumTreasureopenedTillThisLevel(int level) const;
  bool didIneedToFetchLevelDetails(int level) const;

  int getPriceToHint() const { return priceToHint_; }
  int getPriceToExtendTime() const { return priceToExtendTime_; }
  int getPriceForTreasure() const { return priceForTreasure_; }

  // Coin unlocks: {avatarId}, {titleId}, {DrawToolId}.
  void unlockAvaterInDB(const nlohmann::json& params, UnlockCallback callback = nullptr);
  void unlockTitleInDB(const nlohmann::json& params, UnlockCallback callback = nullptr);
  void unlockDrawToolInDB(const nlohmann::json& params, UnlockCallback callback = nullptr);

  // The not-enough-coins dialog's popUpOptions.
  static nlohmann::json notEnoughCoinsOptions();

 private:
  // Defined in the source file, since only the purchase code there needs its contents.
  struct UnlockKind;
  void unlock(const UnlockKind& kind, const std::string& id, UnlockCallback callback);
  void refuse(const UnlockCallback& callback);
  void logLine(const std::string& line) const;
  const levelTask& row(int level) const;

  // Not owned; must outlive the manager.
  ProfileManager& profile_;
  client::ServerPort* net_;
  // May be null: a refusal is then only logged, and the callback still gets false.
  std::shared_ptr<client::DialogPort> dialogs_;
  std::function<void(const std::string&)> log_;
  std::vector<avatarEntry> avatars_;
  std::vector<titleEntry> titles_;
  std::vector<drawToolEntry> tools_;
  // Indexed by level minus one, so it needs a row for each level from 1 to 51.
  std::vector<levelTask> levels_;
  int priceToHint_ = unlock_catalogue::kPriceToHint;
  int priceToExtendTime_ = unlock_catalogue::kPriceToExtendTime;
  int priceForTreasure_ = unlock_catalogue::kPriceForTreasure;
  // Declared last and therefore destroyed first, before the tables and callbacks that a late reply
  // could touch.
  engine::Liveness life_;  // late replies check it
};
