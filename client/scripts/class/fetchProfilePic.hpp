#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// The profile-picture loader (service PROFILEPIC_DEALER): a placeholder, then the downloaded
// picture under the picture mask, or the default picture under the party mask.
class fetchProfilePic : public Module {
 public:
  static constexpr const char* kPath = "scripts/class/fetchProfilePic";
  static constexpr client::ServiceKey kKey{"PROFILEPIC_DEALER"};
  static constexpr const char* kPictureMask = "images/mask/Profilepicmask.jpg";
  static constexpr const char* kDefaultMask = "images/mask/partyprofilemask.jpg";

  struct Request {
    double width = 0, height = 0, x = 0, y = 0;
    std::shared_ptr<engine::display::Group> group;  // a new top-level group when absent
    std::string name;                               // file stem in the documents folder
    std::optional<std::string> url;
    std::string id;
    bool fromShop = false;
    double maskScale = 1;
  };

  fetchProfilePic& new_() { return *this; }
  void fethUrl(Request request, std::function<void()> onDone = nullptr);

  // The documents-folder file name for a name from outside: only letters, digits, '-' and '_'
  // survive (anything else becomes '_'), so it can never leave the folder.
  static std::string safeFileName(const std::string& name);

 private:
  void showDefault(const Request& r, const std::function<void()>& onDone);
};

}  // namespace client
