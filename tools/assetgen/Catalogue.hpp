/*
 * Holds the atlas table as compile-time data, together with the small parser that turns one
 * atlas's frame text into records. A caller takes a row of kAtlases and passes its frames text to
 * parseFrames, which cuts it into entries and sends each size part through parseSize and parseInt.
 * Sizes absent from the text stay 0 in the record. The parser does not validate its input or
 * report errors, so the table's text has to follow the format exactly. The functions keep no state
 * between calls.
 */
#pragma once

// The 26 interface atlases: where each lies, its image size and every frame name. A frame entry
// is "name", "name:WxH" (a size screens lay out by), "name:WxH/SWxSH" (trimmed from SW x SH) or
// "name:/SWxSH" (trimmed, kept size left to the packer). Entries are separated by ", "; names
// may hold spaces and slashes but never a comma or a colon.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

// One row of the table. The string_views do not own their text; in kAtlases they point at string
// literals, which live as long as the program, so copies of a row stay valid. A row built from
// temporary strings would be left dangling. Rows are filled by position, so reordering the fields
// means reordering the values in the table.
struct AtlasSpec {
  std::string_view key;   // atlas key of the texture manager
  std::string_view path;  // image path without ".png"; the sheet definition is path + ".json"
  // Image size in pixels, which the listed frames have to share. texture1 shows how tight it can
  // be: three frames 1080 wide side by side need 3240 of its 3246 columns, and the tallest needs
  // 2280 of its 2282 rows.
  int width;
  int height;
  // Number of entries in frames. parseFrames does not read it and the type does not tie the two
  // together, so adding or removing a frame means changing both.
  int frameCount;
  // Names belong to their atlas: closeup appears in mainmenu, outOfLifes and settings, so a frame
  // name alone does not identify an image. Case matters too, as with coin and Coin.
  std::string_view frames;
};

// inline gives the files that include this header one shared object. The 26 is part of the type:
// an extra row fails to compile, but a missing one leaves a row of empty views and zeros, so the
// number has to change with the rows. Adjacent literals are joined with nothing between them, so a
// line that continues a list must end in a comma and a space; without them the last entry of one
// line and the first of the next merge into one.
inline constexpr std::array<AtlasSpec, 26> kAtlases{{
    {"texture1", "images/background/level1-3", 3246, 2282, 3,
     "path1:1080x2279, path2:1080x2279, path3:1080x2280"},
    {"texture2", "images/background/level4-6", 3246, 2281, 3,
     "path4:1080x2279, path5:1080x2279, path6:1080x2279"},
    {"texture3", "images/background/level7-9", 3246, 2282, 3,
     "path7:1080x2279, path8:1080x2280, path9:1080x2279"},
    {"texture4", "images/background/level10", 1082, 2406, 32,
     "Incompleted:133x78, completed0:50x60, completed1:51x61, completed2:52x60, "
     "completed3:53x61, completed4:54x60, completed5:50x61, completed6:51x60, completed7:52x61, "
     "completed8:53x60, completed9:54x61, level0:26x34, level1:27x34, level2:28x34, "
     "level3:29x34, level4:30x34, level5:31x34, level6:32x34, level7:33x34, level8:34x34, "
     "level9:35x34, normal0:36x71, normal1:37x71, normal2:38x71, normal3:39x71, normal4:40x71, "
     "normal5:41x71, normal6:42x71, normal7:43x71, normal8:44x71, normal9:45x71, "
     "path10:1080x2279"},
    {"mainmenu", "images/mainmenuAssets", 4021, 1922, 74,
     "BG:1080x1920, adspace:1080x169, bottombar:1080x179, cascadepic:159x159, closeup, coin, "
     "coinbase:246x77, completed:132x77, currentlevelbase:830x336, currentlevelslot:173x115, "
     "customization, defaultpic, editavatardown:208x220/220x220, editavatarup:/180x180, "
     "friendsdown:206x218/220x220, friendsup:/180x180, heartempty:79x70, heartfilled:79x70, "
     "heartsbase:552x120, invitefriendsdown, invitefriendsup, inviteslotdown, inviteslotup, "
     "iphone_X:1080x266/1080x270, leaderboarddown, leaderboardup, levelprogressbar:438x68, "
     "levelprogressbase:451x81, leveltxt:121x38, lifetimer:390x73, lvl0:20x38, lvl1:21x38, "
     "lvl2:22x38, lvl3:23x38, lvl4:24x38, lvl5:25x38, lvl6:26x38, lvl7:27x38, lvl8:28x38, "
     "lvl9:29x38, menunotification, nametag:227x41, partydown:206x218/220x220, "
     "partyup:/180x180, playdown:317x265, playercount, playerposition:159x195, playup:317x265, "
     "popup, powerUp, profilepicbase, returndown:97x97, returnup, rewardadshine, "
     "rewardedadclaimed, rewardedaddown, rewardedadup, shopdown:200x201, shoppplusdown, "
     "shoppplusup:114x114, shopup:/180x180, shopupdown:/220x220, skipleveldown, skiplevelup, "
     "spinner_dp, supportdown, supportup, topbarbase:1080x202, treasure:342x281, "
     "treasure_chest_open:214x193/342x281, treasuree, trophy:106x108, trophybase:246x77, "
     "watchadmask"},
    {"login", "images/loginassets", 3338, 1965, 26,
     "playasguestup, chooseusernametxt, playasguestdown:332x88, textboxconfirm, "
     "textbox:597x95, perkinvite, perkranking, perkschat, perkchallenge, perksave, "
     "loginup:561x156, logindown, loadolddown, loadnewdown, cancelup, canceldown:316x163, "
     "loginfbup, logingoogledown:753x163, logingoogleup, loginfbdown:753x163, okaydown, "
     "okayup:316x163, loadnewup, loadoldup, popupbase:1060x733, LOGIN:1053x1486"},
    {"outOfLifes", "images/outoflifes", 2010, 1127, 11,
     "closedown, closeup, liferefill, outoflivesbase:1038x1125, refill_alldown, refill_allup, "
     "refill_onedown, refill_oneup, rewardedad2claimed, rewardedad2down, rewardedad2up"},
    {"skiplevel", "images/skiplevel", 1040, 1646, 16,
     "0:42x77, 1:44x77, 2:46x77, 3:48x77, 4:50x77, 5:52x77, 6:54x77, 7:56x77, 8:58x77, "
     "9:60x77, skipleveltxt, yesdown, nodown, yesup, noup, skiplvlbase:1038x1021"},
    {"popups", "images/popups/popup", 1401, 1916, 18,
     "BG:1038x1142, Never_down, Never_up, Rate_down, Rate_up, coinslot, currencyslot, "
     "later_down, later_up, nogreendown, nogreenup, okaydown, okayup:381x191, randomcheckbox, "
     "reporttick, stars, yesreddown, yesredup"},
    {"settings", "images/settings/settingsUI", 2118, 1663, 12,
     "blockedplayerlistframe:1043x197, blockedplayersbgpanel:1071x1661, "
     "blockedplayersbuttondown, blockedplayersbuttonup, blockedplayerstopbar:1028x170, "
     "closedown, closeup, settingstopbar:1028x170, switch_off, switch_on:302x172, "
     "unblock_buttondown, unblock_buttonup"},
    {"friends", "images/friends", 2164, 1922, 28,
     "acceptdown, acceptup, addrandomdown, addrandomup, base:1080x153, closesearchdown, "
     "closesearchup, declinedown, declineup, defaultprofilepic, friendrequestbase:1080x153, "
     "invitedown, invitefriendsdown, invitefriendsup, inviterandomsent, inviteup, "
     "menubg:1080x1920, menuclosedown, menucloseup, messagecount, partyprofilemask, "
     "playerframe:158x158, playernamebase:1080x153, searchtab:821x108, suggestedframe:163x164, "
     "tick, topbar_friends:1080x399, trophyfriends"},
    {"chat", "images/chat/private_chat", 1532, 1806, 29,
     "bluearrow:25x22, orangearrow, titlebase, invitesent, trophyprivatechat, invitetogameup, "
     "invitetogamedown, messagebox, friendsmenudown, friendsmenuup, blockdown, unfrienddown, "
     "blockup, unfriendup, sendmessagedown, sendmessageup, backup, backdown, yesdown, "
     "acceptbuttondown, declinebuttonup, acceptbuttonup, declinebuttondown, nodown, noup, yesup, "
     "topbar_privatechat:1080x326, friendmenubase, popupbase2:1080x738"},
    {"party", "images/party", 1507, 1974, 10,
     "addmoredown, addmoreprogress, addmoreup, defaultpartypic, exitpartydown, exitpartyup, "
     "freindspopupbase:1074x1571, invitefriendsdown, invitefriendsup, topbar_party:1080x399"},
    {"profile", "images/profile", 1395, 1984, 19,
     "avatarframe:220x223, buydown, buyup, changeavatarbase:1037x400, "
     "changetitlebase:1037x329, currenttitlebase, drawingframe, profilepicbase, selectdown, "
     "selectedtick, selectup, settingsdown, settingsup, sharedown, sharedrawingbase:1037x467, "
     "shareup, statsbase:1037x352, titlebase, topbar_profile:1080x361"},
    {"shopAssests", "images/shop/shopAssests/shopassets", 4120, 2028, 42,
     "avatar_frame:342x344, avatar_frame_buttondown, avatar_frame_buttonup, bar2:512x1542, "
     "color/colourset1:282x302, color/colourset2:282x301, color_frame:458x458, "
     "color_frame_downbutton, color_frame_upbutton, downarrow, freebox, freeboxcount, "
     "freetreasuredown, freetreasureup, off_buttons/avatarsup, off_buttons/coloursup, "
     "off_buttons/titlesup, off_buttons/toolsup, off_buttons/treasureup:462x176, "
     "on_buttons/avatarsdown:538x167, on_buttons/colorsdown, on_buttons/titlesdown, "
     "on_buttons/toolsdown, on_buttons/treasuredown, selectdown, selectup, "
     "titles_frame_downbutton, titles_frame_upbutton, tittle_frame:558x275, "
     "tools/crayon:415x415, tools/highlighter:415x415, tools/marker:415x415, "
     "tools/paint:415x415, tools/paintroller:415x415, tools/spray:415x415, "
     "tools/tools_frame:458x458, treasure_chest_closed, treasure_frame, "
     "treasure_frame_buttondown, treasure_frame_buttonup, uparrow, whitebar:1080x228"},
    {"avathar", "images/shop/avathar/avathar", 3708, 1236, 25,
     "1:410x410, 2:410x410, 3:410x410, 4:410x410, 5:410x410, 6:410x410, 7:410x410, 8:410x410, "
     "9:410x410, 10:410x410, 11:410x410, 12:410x410, 13:410x410, 14:410x410, 15:410x410, "
     "16:410x410, 17:410x410, 18:410x410, 19:410x410, d1:410x410, d2:410x410, d3:410x410, "
     "d4:410x410, d5:410x410, d6:410x410"},
    {"title", "images/shop/title/title", 1775, 548, 20,
     "CHEERLEADER:353x135, DIVINE:353x135, DJ:353x135, EMPEROR:353x135, HIPSTER:353x135, "
     "KAWAII:353x135, POTTER HEAD:353x135, SMELLY:353x135, VENGEFUL:353x135, "
     "beginner:353x135, celebrity:353x135, cheeser:353x135, dazzler:353x135, "
     "graduate:353x135, immortal:353x135, inkslinger:353x135, rockstar:353x135, "
     "sherlock:353x135, special agent:353x135, whizart:353x135"},
    {"treasure", "images/spine_assets/treasure/treasure", 1288, 962, 11,
     "card_adfree:263x303/263x309, card_avatar:263x305/263x309, card_coin:263x303/263x309, "
     "card_colourset:263x305/263x309, card_life:263x303/263x309, card_title:263x305/263x309, "
     "card_tools:263x303/263x309, congraz, rewardpointer, rewardstrip:272x960, "
     "selection:/217x242"},
    {"levelup_num", "images/spine_assets/levelup_num/levelup_num", 124, 429, 10,
     "0:37x83, 1:39x84, 2:41x83, 3:43x84, 4:45x83, 5:47x84, 6:49x83, 7:51x84, 8:53x83, "
     "9:55x84"},
    {"lobby", "images/lobby/lobby", 1353, 1982, 9,
     "Lobbyframe:1080x1424, friendrequestdown, friendrequestsent, friendrequestup, "
     "lobbytimerbase, lobbytxt, lobbytxtbase:1016x154, waitingbase:1080x154, waitingpic"},
    {"gameScreen", "images/ingame/gameScreen/gameScreen", 2026, 1023, 61,
     "brushdown, brushsize:169x169, brushup, cleardown:/68x92, clearup, colorset_sleeve, "
     "colour01:104x103, colour02:104x103, colour03:104x103, colour04:104x103, "
     "colour05:103x103, colour06:104x103, colour07:104x103, colour08:104x103, "
     "colour09:104x103, colour10:104x103, colour11:104x103, colour12:104x103, "
     "colour13:104x103, colour14:104x103, colour15:104x103, colour16:104x103, "
     "colour17:104x103, colour18:104x103, colourselected, crayondown, crayonup:157x155, "
     "eraserdown, eraserselected, erasersizepopup, eraserup, extendtimedonw, "
     "extendtimeup:190x266, filldown, fillup, freeextendtimedown, freeextendtimeup, "
     "freehintdown, freehintup, highlighterdown, highlighterup, hintdown, hintup, keyboarddown, "
     "keyboardup, loadingbar, lock, markerdown, markerup, pedown, pencildown, pencilup, penup, "
     "rollerdown, rollerup, spraydown, sprayup, topbar:1080x183, type_here_text, "
     "undodown:/96x87, undoup"},
    {"swapWord", "images/ingame/chooseword/chooseword", 1979, 752, 13,
     "ChooseWord, Startsin, Yourturntodraw, coin, coinbase:246x77, freeswaps, freeworddown, "
     "freewordup, headingbar:1013x168, pricecutline, startsinbg, wordcostdown, wordcostup"},
    {"interScoreboard", "images/ingame/inter_scoreboard/inter_score", 1873, 960, 24,
     "Coin, Gameendsin, Rewards, Startsin, Trophy, appreciation_arrow, appreciationdown, "
     "appreciationsent, appreciationup, avatarframe:142x142, friendrequestdown, "
     "friendrequestsent, friendrequestup, icon_drew, icon_guessed, icon_picking, "
     "myframe:1080x250, opponentframe:1080x250, rewardframe:987x250, scoreboard, titleframe, "
     "txt_drew, txt_guessed, txt_picking"},
    {"scoreboard", "images/ingame/scoreboard/scoreBoard", 2155, 1904, 19,
     "bgpanel:1071x1326, blockdown, blocksent, blockup, friendrequestdown, friendrequestup, "
     "leavedown, leaveup, myframe:1080x175, otherplayerbase:1080x175, playerframe:158x158, "
     "reportplayerdown, reportplayerup, scoreboardframe:1080x1548, scoreboardtxt, "
     "scoreboardtxtbase:1036x156, scoreclosedown, scorecloseup, titlebase"},
    {"reportplayer", "images/ingame/reportPlayer/reportplayer", 2046, 633, 17,
     "abusivedrawingdown, abusivedrawingup, abusivemsgdown, abusivemsgup, alreadyreported, "
     "canceldown:316x119, cancelup, moretxtarea, pickplayertext, reportplayerempty, reporttick, "
     "reporttxt, reporttxtbase:1036x156, selectedplayer:316x277, submitdown, submitup, "
     "unselectedplayer"},
    {"finalRound", "images/finalRound/finalRound", 2150, 1922, 11,
     "chatboxframe:1066x1099, gameovertxt, mainmenudown, mainmenuup, othersframe:/285x326, "
     "rematchdown, rematchup, scoreboardbg:1080x1920, sendfriendrequestdown, "
     "sendfriendrequestup, winnerframe:/285x326"},
}};

// Parsed form of one entry. It owns its name, so it can outlive the text it came from. The zero
// defaults carry meaning, since parsing writes only the sizes it finds: card_coin becomes 263x303
// with source 263x309, selection becomes 0x0 with source 217x242, and a bare closeup keeps four
// zeros.
struct FrameSpec {
  std::string name;
  int w = 0, h = 0;              // 0: size left to the generator
  int sourceW = 0, sourceH = 0;  // non-zero: the frame is trimmed from this size
};

// Builds the value digit by digit: "108" gives 1, then 10, then 108. Empty text gives 0.
// Characters are not checked, so the caller must pass decimal digits only, without sign or spaces,
// and a value that fits an int.
inline int parseInt(std::string_view s) {
  int v = 0;
  for (char c : s)
    v = v * 10 + (c - '0');
  return v;
}

// Splits at the first x: in "1080x266" it is at index 4, giving w 1080 and h 266.
inline void parseSize(std::string_view s, int& w, int& h) {
  auto x = s.find('x');
  // Returning early leaves w and h as they were, which is how an omitted size keeps the 0 it has
  // in a fresh FrameSpec.
  if (s.empty() || x == std::string_view::npos) return;
  w = parseInt(s.substr(0, x));
  h = parseInt(s.substr(x + 1));
}

// Takes one entry per pass from the front of list and returns the records in text order, with
// repeated names kept as separate records. Shrinking the view copies no text; only the names are
// copied out. An empty list gives an empty vector.
inline std::vector<FrameSpec> parseFrames(std::string_view list) {
  std::vector<FrameSpec> out;
  while (!list.empty()) {
    // The separator is two characters. A comma without the space does not end an entry, so the
    // text after it would be taken into the same one.
    auto comma = list.find(", ");
    // After the last separator find returns npos, which substr reads as "up to the end", so the
    // last entry needs no special case here.
    std::string_view entry = list.substr(0, comma);
    // Here npos does need its own case: npos + 2 wraps round to 1, and the loop would go on with
    // the rest of the last entry. A separator at the very end leaves an empty view and simply ends
    // the loop.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 2);
    // Created anew on each pass, so no size carries over from the entry before.
    FrameSpec f;
    auto colon = entry.find(':');
    // Without a colon this takes the whole entry as the name, and the sizes below are skipped.
    f.name = std::string(entry.substr(0, colon));
    if (colon != std::string_view::npos) {
      std::string_view sizes = entry.substr(colon + 1);
      // Searched for only after the colon, because names may hold a slash as well:
      // color/colourset1:282x302 has a slash in its name but no source size.
      auto slash = sizes.find('/');
      // The part before the slash is the kept size, or the whole text when there is no slash.
      // "208x220/220x220" gives 208x220 here; "/180x180" has its slash at index 0, so parseSize
      // gets empty text and w and h stay 0.
      parseSize(sizes.substr(0, slash), f.w, f.h);
      // Without a slash the source size stays 0, the mark of a frame that is not trimmed.
      if (slash != std::string_view::npos) parseSize(sizes.substr(slash + 1), f.sourceW, f.sourceH);
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace assetgen
