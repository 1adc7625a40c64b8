/*
 * Collects the ids of the player's Facebook friends page by page. Each answer adds to `_temp` and
 * then either asks for the next page or ends in getUsernames, which hands the ids over. The ids,
 * the page count and the waiting `done` are members shared by the steps, so one import has to end
 * before another starts.
 */
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "scripts/authentication/facebookManager.hpp"

namespace client {

using nlohmann::json;

void facebookManager::getAndAddFacebookFriendsList(FriendIds done) {
  _temp.clear();
  friendPages_ = 0;
  friendsDone_ = std::move(done);
  // Copied into the login callback, so it still works after this function has returned.
  auto start = [this] {
    engine::Runtime::current().timers().performWithDelay(
        kFriendsDelayMs, [this](const auto&) { requestFriendsPage(json::object()); }, 1, liveness_);
  };
  if (isLogined()) {
    start();
    return;
  }
  facebookCall call;
  call.callback = [start](const std::optional<FacebookEvent>&) { start(); };
  call.errorback = [this](const std::optional<FacebookEvent>&) {
    engine::print("facebookManager: no Facebook login; the friends list is not imported");
    getUsernames();
  };
  login(std::move(call));
}

void facebookManager::requestFriendsPage(const json& params) {
  // Counted before the request goes out: when page 50 arrives the count is 50, and getNextPage
  // asks for no page 51.
  ++friendPages_;
  facebookCall call;
  call.args = json::array({"me/friends", "GET", params});
  call.callback = [this](const std::optional<FacebookEvent>& e) { onFriendsPage(e); };
  // onEvent ignores a Graph error, so for one of those this runs only when the operation times
  // out.
  call.errorback = [this](const std::optional<FacebookEvent>&) {
    engine::print("facebookManager: a friends-list page failed; keeping what came before it");
    getUsernames();
  };
  request(std::move(call));
}

void facebookManager::onFriendsPage(const std::optional<FacebookEvent>& event) {
  auto page = event ? pomelo::parseJson(event->response) : std::nullopt;
  if (!page || !page->is_object()) {
    engine::print("facebookManager: a friends-list page is not a JSON record; import ends");
    getUsernames();
    return;
  }
  if (const json* data = fields::field(*page, "data"); data && data->is_array()) {
    for (const auto& friendRecord : *data)
      if (auto id = fields::text(friendRecord, "id")) _temp.push_back(*id);
  }
  const json* paging = fields::field(*page, "paging");
  // True means a request was made, even one that failed at once; its errorback has then already
  // called getUsernames, so calling it here too would end the import twice.
  if (!paging || !getNextPage(*paging)) getUsernames();
}

bool facebookManager::getNextPage(const json& paging) {
  if (!fields::field(paging, "next")) return false;
  const json* cursors = fields::field(paging, "cursors");
  auto after = cursors ? fields::text(*cursors, "after") : std::nullopt;
  if (!after || after->empty()) return false;
  if (friendPages_ >= kMaxFriendPages) {
    engine::print("facebookManager: the friends list pages on and on; stopping");
    return false;
  }
  requestFriendsPage(json{{"after", *after}});
  return true;
}

void facebookManager::getUsernames() {
  engine::print("facebookManager: " + std::to_string(_temp.size()) +
                " Facebook friends found; there is no service to look their user names up");
  // Taken out of the member before the call, so a `done` that starts a new import can store its
  // own without it being cleared here.
  auto done = std::move(friendsDone_);
  friendsDone_ = nullptr;
  if (done) done(_temp);
}

}  // namespace client
