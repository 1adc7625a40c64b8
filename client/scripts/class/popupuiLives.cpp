// The out-of-lives and skip-level dialogs of the dialog factory.
#include <algorithm>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/popupuiParts.hpp"

namespace client {

namespace ed = engine::display;
using namespace popup_parts;
using popup_text::Notice;

namespace {
constexpr double kLivesPanelH = 1125;
constexpr double kLivesPanelW = 1038;
constexpr double kSkipPanelH = 1021;
constexpr const char* kLifeRoute = "connector.gameHandler.reduceCoinsForLife";
}  // namespace

void popupuiClass::createOutOfLifesPopUp(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  auto inviter = o.text("fromUserName");
  double panelH = inviter ? screenH() / 1.4 : kLivesPanelH;
  double spread = inviter ? (panelH - kLivesPanelH) / 2 : 0;
  double top = cy() - panelH / 2;
  dimmer(*g);
  auto panel = art(host_, *g, "outOfLifes", "outoflivesbase", cx(), cy());
  if (inviter) panel->setHeight(panelH);
  swallow(*panel);

  if (inviter) {
    // The name (in its 350-wide box) and the words after it, centred as one line.
    auto name = label(host_, *g, *inviter, 70, 0, top + 110, 0, kPinkRed, ed::TextAlign::Left);
    name->setName("inviterName");
    auto rest =
        label(host_, *g, " invited you to play", 70, 0, top + 110, 0, kGrey, ed::TextAlign::Left);
    double nameW = std::min(350.0, name->width());
    double left = cx() - (nameW + rest->width()) / 2;
    name->setX(left + name->width() / 2);
    rest->setX(left + nameW + rest->width() / 2);
    label(host_, *g, " Please refill hearts to continue.", 70, cx(), top + 210, kLivesPanelW - 80,
          kGrey);
  }
  double heartY = cy() - 250 + spread * 0.5;
  art(host_, *g, "outOfLifes", "liferefill", cx(), heartY);
  auto countdown = std::make_shared<popup_text::LivesCountdown>(
      popup_text::LivesCountdown::fromRecord(host_.profile->getValOflifeTimer()));
  auto timeText = label(host_, *g, countdown->text(), 70, cx(), heartY, 0, kPinkRed);
  timeText->setName("livesCountdown");
  if (!countdown->done()) {
    std::weak_ptr<ed::Text> weakText = timeText;
    // Tied to the text: the countdown stops with the dialog.
    auto handle = std::make_shared<engine::TimerHandle>();
    *handle = runtime_.timers().performWithDelay(
        1000,
        [this, countdown, weakText, handle](const engine::TimerEvent&) {
          auto t = weakText.lock();
          if (!t) return;
          countdown->step();
          t->setText(countdown->text());
          if (countdown->done()) runtime_.timers().cancel(*handle);
        },
        engine::Timers::kForever, std::weak_ptr<const engine::Lifetime>(timeText));
  }

  button(host_, *g, "outOfLifes", "closeup", "closedown", cx() + kLivesPanelW / 2 - 80, top + 80,
         "CLOSE_BTN", [this, own] {
           press(host_, "mainmenuscene_outoflifes_closebtn");
           closeOwn(own);
         });

  button(host_, *g, "outOfLifes", "rewardedad2up", "rewardedad2down", cx(),
         cy() + 80 + spread * 0.75, "ALL_BUTTON", [this, own] {
           host_.profile->setFaceNGmailIsLive(true);
           auto failed = [this](const nlohmann::json&) {
             host_.profile->setFaceNGmailIsLive(false);
           };
           auto watched = [this, own](const nlohmann::json&) {
             host_.profile->setFaceNGmailIsLive(false);
             host_.server->request(kLifeRoute, "three", [this, own](const nlohmann::json& reply) {
               if (isErrorReply(reply)) {
                 log("popupuiClass: life refill refused: " + reply.dump());
                 closeOwn(own);
                 return;
               }
               host_.profile->setLifeCount(1);
               bool mine = isCurrent(own);
               closeOwn(own);
               if (mine) {
                 auto opts = popup_text::noticeOptions(Notice::LifeGranted);
                 opts["msgg"] = "Got_oneLIfe";
                 auto msg = std::make_shared<GroupRef>();
                 showMessage(opts, [this, msg] { closeOwn(*msg); });
                 *msg = group();
               }
             });
           };
           AdWrapperBase* admob = host_.ads->admob();
           if (admob) {
             admob->showInterstitial(watched, failed);
           } else {
             failed(nullptr);
           }
           press(host_, "mainmenuscene_outoflifes_rewaardbtn");
         });

  double rowY = cy() + 350 + spread;
  button(host_, *g, "outOfLifes", "refill_allup", "refill_alldown", cx() - 250, rowY, "ALL_BUTTON",
         [this, own] {
           press(host_, "mainmenuscene_outoflifes_refillAllbtn");
           refillWithCoins(own, "two", static_cast<int>(kRefillAllCount), "got_fullLives");
         });
  label(host_, *g, "500", 60, cx() - 250, rowY + 20, 0, kBlack);
  button(host_, *g, "outOfLifes", "refill_oneup", "refill_onedown", cx() + 250, rowY, "ALL_BUTTON",
         [this, own] {
           press(host_, "mainmenuscene_outoflifes_refillonebtn");
           refillWithCoins(own, "one", 1, "Got_oneLIfe");
         });
  label(host_, *g, "100", 60, cx() + 250, rowY + 20, 0, kBlack);
}

void popupuiClass::refillWithCoins(const GroupRef& livesDialog, const std::string& id, int lives,
                                   const std::string& msgg) {
  if (!isCurrent(livesDialog)) return;  // a press that outlived its dialog
  auto confirm = std::make_shared<GroupRef>();
  popUpOptions o(nlohmann::json{{"toPurchase", true},
                                {"text", popup_text::kPurchaseLife},
                                {"coins", id == "two" ? 500 : 100}});
  o.yesFun = [this, confirm, id, lives, msgg] {
    host_.sound->playSound("SHOP_BUY");
    host_.server->request(kLifeRoute, id,
                          [this, confirm, lives, msgg](const nlohmann::json& reply) {
                            bool mine = isCurrent(*confirm);
                            if (isErrorReply(reply)) {
                              log("popupuiClass: life refill refused: " + reply.dump());
                              closeOwn(*confirm);
                              return;
                            }
                            closeOwn(*confirm);
                            nlohmann::json opts;
                            if (reply.is_string() && reply.get<std::string>() == "NC") {
                              opts = popup_text::noticeOptions(Notice::NotEnoughCoins);
                            } else {
                              host_.profile->setLifeCount(lives);
                              opts = popup_text::noticeOptions(Notice::LifeGranted);
                              opts["msgg"] = msgg;
                            }
                            if (!mine) return;  // another dialog is up now: leave it there
                            auto msg = std::make_shared<GroupRef>();
                            showMessage(opts, [this, msg] { closeOwn(*msg); });
                            *msg = group();
                          });
  };
  create("popups", o);
  *confirm = group();
}

void popupuiClass::createSkipLevelPopUp(const popUpOptions& o) {
  auto g = group();
  GroupRef own = g;
  int level = host_.profile->getLevel();
  int price = host_.unlocks->getCoinsToSkip(level);
  double top = cy() - kSkipPanelH / 2;
  dimmer(*g);
  swallow(*art(host_, *g, "skiplevel", "skiplvlbase", cx(), cy()));

  auto title = art(host_, *g, "skiplevel", "skipleveltxt", cx() - 40, top + 150);
  std::string digits = std::to_string(level < 0 ? 0 : level);
  double x = title->contentBounds().xMax + 10;
  for (char d : digits) {
    auto img = art(host_, *g, "skiplevel", std::string(1, d), 0, top + 150);
    double w = img->contentWidth();
    img->setX(x + w / 2);
    x += w + 4;
  }

  label(host_, *g, "Are you sure you want to skip \n", 70, cx(), cy() - 170, kLivesPanelW - 80,
        kBlack);
  auto lv = label(host_, *g, "level " + std::to_string(level), 70, 0, cy() - 110, 0, kRed,
                  ed::TextAlign::Left);
  auto q = label(host_, *g, "?", 70, 0, cy() - 110, 0, kBlack, ed::TextAlign::Left);
  double lineW = lv->width() + q->width();
  lv->setX(cx() - lineW / 2 + lv->width() / 2);
  q->setX(cx() - lineW / 2 + lv->width() + q->width() / 2);

  auto priceText = label(host_, *g, std::to_string(price), 100, cx() + 50, cy() + 60, 0, kBlack);
  auto coin = art(host_, *g, "mainmenu", "coin", 0, cy() + 60);
  coin->setX(priceText->contentBounds().xMin - coin->contentWidth() / 2 - 20);

  double buttonsY = cy() + kSkipPanelH / 2 - 150;
  auto callBack = o.callBack;
  auto buttons = std::make_shared<std::vector<std::weak_ptr<ed::Group>>>();
  auto yes = button(
      host_, *g, "skiplevel", "yesup", "yesdown", cx() - 250, buttonsY, "SHOP_BUY",
      [this, own, buttons, buttonsY, callBack] {
        for (auto& b : *buttons) {
          if (auto s = b.lock()) s->setVisible(false);
        }
        bool menu = host_.screens->mainMenuUp();
        if (menu) host_.screens->disableEnableButtons(false);
        if (_spinnerObj) _spinnerObj();
        _spinnerObj = host_.spinner->newSpinner({.x = cx(), .y = buttonsY, .scale = 0.7});
        auto uid = host_.profile->getUserID().value_or("");
        host_.data->fetchCoinsToSkipLevel(
            nlohmann::json{{"uid", uid}}, [this, own, callBack](const nlohmann::json& reply) {
              press(host_, "mainmenuscene_skiplevel_yesbtn");
              if (_spinnerObj) {
                auto remove = std::move(_spinnerObj);
                _spinnerObj = nullptr;
                remove();
              }
              auto enableAgain = [this] {
                host_.screens->setSkipButtonEnabled(true);
                if (host_.screens->mainMenuUp()) {
                  host_.screens->disableEnableButtons(true);
                }
              };
              bool refused = reply.is_object() && reply.contains("msg") &&
                             reply["msg"].is_string() && reply["msg"].get<std::string>() == "N";
              if (!reply.is_object() || isErrorReply(reply)) {
                log("popupuiClass: level skip failed: " + reply.dump());
                closeOwn(own);
                enableAgain();
                return;
              }
              if (refused) {
                bool mine = isCurrent(own);
                closeOwn(own);
                if (!mine) {
                  enableAgain();
                  return;
                }
                auto msg = std::make_shared<GroupRef>();
                showMessage(popup_text::noticeOptions(Notice::NotEnoughCoins),
                            [this, msg, enableAgain] {
                              closeOwn(*msg);
                              enableAgain();
                            });
                *msg = group();
                return;
              }
              if (host_.screens->levelMapUp()) host_.screens->updateLevel();
              if (reply.contains("coins") && reply["coins"].is_number()) {
                host_.profile->setCoinsCount(reply["coins"]);
              }
              if (callBack) callBack();
              if (host_.screens->mainMenuUp()) {
                host_.screens->updateCoinsCount();
              }
              host_.screens->setSkipButtonEnabled(false);
              closeOwn(own);
            });
      });
  auto no = button(host_, *g, "skiplevel", "noup", "nodown", cx() + 250, buttonsY, "CLOSE_BTN",
                   [this, own] {
                     press(host_, "mainmenuscene_skiplevel_nobtn");
                     if (host_.screens->mainMenuUp()) {
                       host_.screens->disableEnableButtons(true);
                     }
                     closeOwn(own);
                   });
  buttons->push_back(yes);
  buttons->push_back(no);
}

}  // namespace client
