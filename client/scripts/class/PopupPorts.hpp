#pragma once

// What the dialog factory needs of each neighbour, as one small interface per neighbour. The app
// wires the App* versions (popupHost.cpp: every neighbour found in the run's registries at each
// use); tests start from the Null* versions, which skip the step each stands for.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "PngLib.hpp"

namespace engine::display {
class DisplayObject;
class Group;
}  // namespace engine::display

namespace client {

class AdWrapperBase;

class PopupAds {
 public:
  virtual ~PopupAds() = default;
  virtual AdWrapperBase* admob() = 0;  // null when there is none
};

// The other screens the dialogs update; each call is a no-op when that screen is not up.
class PopupScreens {
 public:
  virtual ~PopupScreens() = default;
  virtual bool mainMenuUp() = 0;
  virtual void disableEnableButtons(bool enable) = 0;
  virtual void updateCoinsCount() = 0;
  virtual bool levelMapUp() = 0;
  virtual void updateLevel() = 0;
  virtual void setSkipButtonEnabled(bool enabled) = 0;
  virtual bool chatPanelUp() = 0;
  virtual void removeMainGrp() = 0;
  virtual void showTextFeild() = 0;
  virtual void setTextFieldVisiblility(bool visible) = 0;
  virtual bool friendsScreenUp() = 0;
  virtual void friendsTransition() = 0;
  virtual void friendsList() = 0;
};

class NullPopupAds : public PopupAds {
 public:
  AdWrapperBase* admob() override { return nullptr; }
};

class NullPopupScreens : public PopupScreens {
 public:
  bool mainMenuUp() override { return false; }
  void disableEnableButtons(bool) override {}
  void updateCoinsCount() override {}
  bool levelMapUp() override { return false; }
  void updateLevel() override {}
  void setSkipButtonEnabled(bool) override {}
  bool chatPanelUp() override { return false; }
  void removeMainGrp() override {}
  void showTextFeild() override {}
  void setTextFieldVisiblility(bool) override {}
  bool friendsScreenUp() override { return false; }
  void friendsTransition() override {}
  void friendsList() override {}
};

}  // namespace client
