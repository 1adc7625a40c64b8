// Remote settings: the Android fetch throttle and values, the iOS values file, and a plug-in
// that cannot start.
#include <chrono>
#include <engine/plugins/providers/RemoteConfig.hpp>

#include "scenes/scenes_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/RemoteConfig.hpp"

namespace {

using nlohmann::json;

double nowSeconds() {
  // The cast drops the fraction, so the result is whole seconds held in a double, the unit in
  // which the profile keeps its fetch timer.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

class RemoteSettings : public scenes_test::AppTest {
 protected:
  engine::providers::RemoteConfig& plugin() {
    return rt().service<engine::providers::RemoteConfig>();
  }
  client::RemoteConfig& remote() { return client::require<client::RemoteConfig>(); }
  // Counts fetches from the plug-in's call log; each comparison adds 0 or 1. The log is never
  // emptied here, so the number is a total since the start of the test.
  int fetches() {
    int n = 0;
    for (const auto& c : plugin().calls())
      n += c == "fetch";
    return n;
  }
};

TEST_F(RemoteSettings, FetchesAtMostOnceEvery900SecondsAndAppliesDefaults) {
  plugin().script().values = json::object();
  start();
  driver.step();
  EXPECT_EQ(fetches(), 1);
  EXPECT_NEAR(profile().getTimerForRemoteConfig(), nowSeconds(), 5);
  // An empty fetch gives the ad defaults.
  EXPECT_EQ(profile().getAd_time(), 15000);
  EXPECT_EQ(profile().getAdds_Visibility(), 1);
  EXPECT_EQ(profile().getAddsShownGameCount(), 1);
  EXPECT_FALSE(remote().getShowRateUs());
  EXPECT_EQ(remote().getFirstTimeRateUsVal(), 2);

  // Wall-clock seconds: margins a slow, loaded machine cannot cross between the two calls.
  profile().setTimerForRemoteConfig(nowSeconds() - 880);
  // 880 seconds is inside the 900-second window, so no fetch is added. At 920 the window has
  // passed and the count goes to 2. Both values keep 20 seconds clear of the limit.
  remote().init();
  EXPECT_EQ(fetches(), 1);
  profile().setTimerForRemoteConfig(nowSeconds() - 920);
  remote().init();
  EXPECT_EQ(fetches(), 2);
}

TEST_F(RemoteSettings, AndroidValuesAreReadAsTextWithTheirFallbacks) {
  // Each row gives the fetched texts and the settings expected from them. For ad_time, "7" becomes
  // 7000 and so is scaled by 1000, unreadable text gives 2000, and empty text gives 15000.
  struct Row {
    json values;
    bool rateUs;
    double adTime, shownAfter, first;
  } rows[] = {
      {{{"show_rate_us", "1"}, {"ad_time", "7"}, {"rate_us_first_delay", "4"}}, true, 7000, 1, 4},
      {{{"show_rate_us", "2"}, {"ad_time", "abc"}, {"ads_shown_after", "x"}}, false, 2000, 1, 2},
      {{{"show_rate_us", ""}, {"ad_time", ""}, {"ads_shown_after", "3"}}, false, 15000, 3, 2},
  };
  start();
  for (const auto& r : rows) {
    // Both settings go back to their starting values first, because the later rows carry no
    // rate_us_first_delay and the 4 from the first row could otherwise remain.
    remote().setShowRateUs(false);
    remote().setFirstTimeRateUsVal(2);
    plugin().script().values = r.values;
    remote().getValues();
    driver.step();
    EXPECT_EQ(remote().getShowRateUs(), r.rateUs) << r.values;
    EXPECT_EQ(profile().getAd_time(), r.adTime) << r.values;
    EXPECT_EQ(profile().getAddsShownGameCount(), r.shownAfter) << r.values;
    EXPECT_EQ(remote().getFirstTimeRateUsVal(), r.first) << r.values;
  }
  // A failed fetch keeps what the plug-in holds.
  plugin().script().outcome = "error";
  // Had this value been applied, ad_time would be 9000. It stays at the 15000 left by the last
  // row.
  plugin().script().values = json{{"ad_time", "9"}};
  remote().getValues();
  driver.step();
  EXPECT_EQ(profile().getAd_time(), 15000);
}

TEST_F(RemoteSettings, APlugInThatCannotStartIsTriedOnceAndNothingIsFetched) {
  plugin().script().loadFails = true;
  start();
  driver.step();
  EXPECT_EQ(plugin().calls(), (std::vector<std::string>{"init"}));
  remote().getValues();
  EXPECT_EQ(plugin().calls(), (std::vector<std::string>{"init"}));
  EXPECT_FALSE(remote().firebaseConfig);
  // The timer is untouched, so a start that failed does not count as a fetch for the 900-second
  // throttle.
  EXPECT_EQ(profile().getTimerForRemoteConfig(), 0);
}

TEST_F(RemoteSettings, IosFileIsAppliedOnlyWithItsVisibility) {
  start();
  profile().setAd_time(1234);
  // Without adds_Visibility the whole file is ignored, including the two settings it does carry.
  remote().iosRemoteKeyFile(json{{"ads_shown_after", 3}, {"show_rate_us", 1}});
  EXPECT_EQ(profile().getAd_time(), 1234);
  EXPECT_FALSE(remote().getShowRateUs());

  remote().iosRemoteKeyFile(
      json{{"adds_Visibility", 0}, {"show_rate_us", 2}, {"rate_us_second_delay", 3}});
  // With the visibility present, even as 0, the rest applies. A missing ad_time gives 5000 here,
  // and show_rate_us 2 switches the prompt on, whereas the Android text "2" leaves it off.
  EXPECT_EQ(profile().getAdds_Visibility(), 0);
  EXPECT_EQ(profile().getAd_time(), 5000);
  EXPECT_EQ(profile().getAddsShownGameCount(), 1);
  EXPECT_TRUE(remote().getShowRateUs());
  EXPECT_EQ(remote().getSecondTimeRateUsVal(), 3);

  remote().iosRemoteKeyFile(json{{"adds_Visibility", 1}, {"ad_time", "x"}, {"show_rate_us", 0}});
  EXPECT_EQ(profile().getAd_time(), 2000);
  EXPECT_FALSE(remote().getShowRateUs());
}

}  // namespace
