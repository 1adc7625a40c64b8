#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/authentication/AuthHandler.hpp"

namespace client {

class facebookManager;

// Turns the Graph "me" answer of the Facebook plug-in wrapper into the Facebook sign-in result:
// `sid`, `username`, `fbToken` and `loginType` "f".
class FacebookHandler : public Module, public SignInHandler {
 public:
  static constexpr const char* kPath = "scripts/authentication/FacebookHandler";
  static constexpr client::ServiceKey kKey{"FACEBOOK_HANDLER"};
  static constexpr const char* kFields = "id,email,first_name,last_name,location,picture";

  // Binds FACEBOOK_MANAGER of the service registry as it stands now (it loads before this).
  FacebookHandler();

  // cb gets the sign-in result; eb gets null json, once, on any failure.
  void login(SignInSuccess cb, SignInFailure eb) override;
  // The manager's friends-list import; without a manager `done` gets no ids.
  void getAndAddFacebookFriendsList(
      std::function<void(const std::vector<std::string>& ids)> done = {});

 private:
  std::shared_ptr<facebookManager> manager_;
};

}  // namespace client
