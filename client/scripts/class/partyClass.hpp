#pragma once

// The client's view of its party: the member slots, the in-party flag and the party chat kept
// while in the party. It draws nothing; the party screen and the add-friends popup read it.

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/BuildPort.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/DialogPort.hpp"
#include "scripts/Module.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/class/SocialPorts.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

struct partyMember {
  std::string uid;
  std::string name;
  nlohmann::json currentAvatar;
  nlohmann::json picture;
  double trophies = 0;
  nlohmann::json coins;
  nlohmann::json currentTitle;
  nlohmann::json level;
  std::string rid;

  // A member-list entry (name from details.nametoview) or a join push (its own name).
  static std::optional<partyMember> from(const nlohmann::json& entry, bool fromJoinPush);
  nlohmann::json toJson() const;
};

// What the party object reaches outside itself; tests swap it. A default-made host has the
// do-nothing neighbours.
struct PartyHost {
  using Reply = ServerPort::Callback;
  std::shared_ptr<ServerPort> server = std::make_shared<NullServerPort>();
  std::shared_ptr<DataHandlerPort> data = std::make_shared<NullDataHandlerPort>();
  std::shared_ptr<ProfilePort> profile = std::make_shared<NullProfilePort>();
  std::shared_ptr<DialogPort> dialogs = std::make_shared<NullDialogPort>();
  std::shared_ptr<PartyMenu> menu = std::make_shared<NullPartyMenu>();
  std::shared_ptr<PartyRuntime> runtime = std::make_shared<NullPartyRuntime>();
  std::shared_ptr<BuildPort> build = std::make_shared<NullBuildPort>();
};
PartyHost defaultPartyHost();

class partyClass : public Module,
                   public PartyDealer,
                   public std::enable_shared_from_this<partyClass> {
 public:
  static constexpr int kSlots = 7;
  static constexpr std::size_t kChatMemory = 100;

  explicit partyClass(PartyHost host);

  // A fresh live object; the previous one is dropped as it is.
  static std::shared_ptr<partyClass> new_(PartyHost host = defaultPartyHost());
  static std::shared_ptr<partyClass> getInstance();
  static void clearInstance();

  bool isInParty() const override { return _isInParty.value_or(false); }
  const std::array<std::optional<partyMember>, kSlots>& GetCurrentPartyDetails() const {
    return _partyDetails;
  }
  std::vector<std::string> getCurrentPartyUserIDs() const override;
  int getNumberOfUsers() const override { return _partyDetailsLength.value_or(0); }
  // A list replaces the slots; anything else that is not a list clears the party.
  void SetCurrentPartyDetails(const nlohmann::json& list);
  void SetCurrentPartyDetails() override;
  void setChat(const nlohmann::json& message) override;
  const std::vector<nlohmann::json>& getChat();
  void onActorJoin(const nlohmann::json& entry) override;
  void onActorLeave(const nlohmann::json& uid) override;

  void createParty(PartyHost::Reply callBack);
  void joinParty(const nlohmann::json& rid, const std::string& fromName, PartyHost::Reply callBack);
  void leaveParty(PartyHost::Reply callBack = nullptr) override;
  // Their replies are not needed (pushes follow); done(false) only for an explicit error reply.
  void startPartyGame(std::function<void(bool started)> done = nullptr) override;
  void migrateToNormal(std::function<void(bool started)> done = nullptr) override;
  void sendPartyInvite(const nlohmann::json& options) override;
  void showPartyPopUp(const nlohmann::json& event) override;

  // The cut of the joined notice and of the empty-party text: at most n bytes, whole characters.
  static std::string cutBytes(const std::string& s, std::size_t n);

 private:
  void applyList(const nlohmann::json& list);
  void sendInvite(nlohmann::json relay, const std::optional<std::string>& rid);
  void afterJoin();
  void startRoute(const char* route, std::function<void(bool started)> done);
  std::string ownName() const;

  PartyHost host_;
  std::array<std::optional<partyMember>, kSlots> _partyDetails;
  std::optional<bool> _isInParty;
  std::optional<int> _partyDetailsLength;
  std::vector<nlohmann::json> _chat;
  // Invites waiting for a creation that is still unanswered.
  bool creating_ = false;
  std::vector<nlohmann::json> waitingInvites_;
};

class partyClassModule : public ScreenModule, public PartyDealerModule {
 public:
  static constexpr const char* kPath = "scripts/class/partyClass";
  partyClassModule();
  std::shared_ptr<PartyDealer> getInstance() override { return partyClass::getInstance(); }
  std::shared_ptr<PartyDealer> new_() override { return partyClass::new_(); }
};

}  // namespace client
