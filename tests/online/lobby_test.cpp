// The lobby on the real scene "Multiplayer": two peers meet through the
// in-process room hub, one making the room and one joining it.
#include <gtest/gtest.h>

#include "duel_fixture.h"

namespace qf::test {
namespace {

// Both peers end in one full room, but their logs differ by who came first: Ann's search finds
// nothing and she makes the room, while Bob's finds hers.
TEST(Lobby, OnePeerMakesTheRoomTheOtherJoinsAndBothPanelsHideOnce) {
  Duel duel;
  duel.Meet();
  duel.Run(0.3);  // the rival's copy on its way

  // Ann found no room: her log was replaced before the room was made.
  EXPECT_EQ(duel.ann->Text("LobbyLog"), "\nNo Rooms to Join, creating one...\nRoom Created\nAnn is Joined");
  EXPECT_EQ(duel.bob->Text("LobbyLog"), "Looking for a rival...\nConnected to server\nBob is Joined");
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("PlayerCount"), "2/2");
    EXPECT_FALSE(p->Shown("LobbyPanel"));
    // The final state cannot tell one hide from two, so the trace is counted: each "active" entry
    // that switches LobbyPanel off adds 1.
    int hidden = 0;
    for (const Json& j : p->Lines("active")) hidden += j["object"] == "LobbyPanel" && j["value"] == false;
    EXPECT_EQ(hidden, 1);
    // One player object per peer, on both peers: its own and the rival's copy.
    EXPECT_EQ(p->engine->FindObjectsOfType<PlayerOnline>(true).size(), 2u);
    ASSERT_NE(p->player(), nullptr);
  }
  // Texts gives the label's values in order, so front() is the first one shown: Ann starts at
  // "1/2", while Bob enters a room that already holds her and starts at "2/2".
  const std::vector<std::string> annCounts = duel.ann->Texts("PlayerCount");
  ASSERT_FALSE(annCounts.empty());
  EXPECT_EQ(annCounts.front(), "1/2") << "the maker waits alone first";
  EXPECT_EQ(duel.bob->Texts("PlayerCount").front(), "2/2");
  EXPECT_EQ(duel.ann->room().HostNumber(), 1);

  // A later change of the count does not show the panel again.
  duel.bob->room().Disconnect();
  // Bob's leaving has to reach Ann through the hub before her count can fall back to "1/2".
  duel.Run(0.5);
  EXPECT_EQ(duel.ann->Text("PlayerCount"), "1/2");
  EXPECT_FALSE(duel.ann->Shown("LobbyPanel"));
}

// With a limit of 3, two players give "2/3" and the panel must stay. A lobby that hid it at any
// second player would pass the test above and fail here.
TEST(Lobby, OnlyACountEqualToTheLimitHidesThePanel) {
  Duel duel;
  duel.ann->Enter();
  duel.annIn = true;
  duel.ann->lobby().maxPlayersPerRoom = 3;  // before the room is made
  // Bob enters only once Ann is in her room; searching at the same time, he could find none and
  // make a second one.
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->room().InRoom(); }, 3));
  duel.bob->Enter();
  duel.bob->lobby().maxPlayersPerRoom = 3;  // a search finds rooms of its own size only
  duel.bobIn = true;
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->room().PlayerCount() == 2; }, 3));
  // The wait above is on the room's own count; these frames let the label follow it.
  duel.Frames(2);
  EXPECT_EQ(duel.ann->Text("PlayerCount"), "2/3");
  EXPECT_TRUE(duel.ann->Shown("LobbyPanel"));
}

// The whole log is compared after thirty frames, so a repeated attempt that wrote another line
// would fail the test.
TEST(Lobby, ARefusedConnectLeavesItsLineAndNothingElse) {
  RoomHub hub;
  DuelPeer peer(hub, "Ann", 1);
  peer.engine->network()->settings = {};  // no server to reach
  peer.Enter();
  for (int i = 0; i < 30; ++i) peer.Frame();
  EXPECT_EQ(peer.Text("LobbyLog"), "Looking for a rival...\nFalling Connecting to Server");
  EXPECT_TRUE(peer.Shown("LobbyPanel"));
  EXPECT_TRUE(peer.Texts("PlayerCount").empty()) << "never in a room";
  EXPECT_TRUE(peer.Lines("room").empty());
}

// A bad room setting leaves no service to connect with: the lobby says why.
TEST(Lobby, WithoutARoomServiceTheLogSaysWhy) {
  // The reason is handed to the engine in place of a room service, and must come back word for
  // word as the log's last line.
  const std::string why = "QUICKFIVE_SERVER \"nowhere\" is not HOST:PORT";
  Engine engine(EngineServices{.roomUnavailable = why});
  RegisterScenes(engine);
  ASSERT_TRUE(engine.LoadSceneNow(kMultiplayerSceneName));
  for (int i = 0; i < 30; ++i) engine.Frame(kFrame);
  const GameObject* log = engine.FindObject("LobbyLog", true);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->GetComponent<Text>()->text(), "Looking for a rival...\nFalling Connecting to Server\n" + why);
}

TEST(Lobby, RunsUnpausedWithItsMusicAndTheStoredSoundSwitch) {
  RoomHub hub;
  // A stored 0 means muted, so the audio is expected to be paused and the SoundOn button to be the
  // visible one.
  DuelPeer peer(hub, "Ann", 1, [](KeyValueStore& s) { s.SetInt("sound_on", 0); });
  peer.engine->SetTimeScale(0);  // as a pause in the menu leaves it
  peer.Enter();
  peer.Frame();
  EXPECT_EQ(peer.engine->timeScale(), 1);
  EXPECT_TRUE(peer.engine->audioPaused());
  ASSERT_FALSE(peer.Lines("music").empty());
  EXPECT_EQ(peer.Lines("music").front()["role"], "intro");
  // Comparing the two flags with != demands exactly one visible button; the next check says which.
  EXPECT_TRUE(peer.Shown("SoundOff") != peer.Shown("SoundOn"));
  EXPECT_TRUE(peer.Shown("SoundOn")) << "muted: the button that lifts it shows";
}

TEST(Lobby, BackLeavesForTheMenuWhichEndsTheConnection) {
  Duel duel;
  duel.ann->Enter();
  duel.annIn = true;
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->room().InRoom(); }, 3));
  ASSERT_TRUE(duel.ann->engine->FindObject("Back")->GetComponent<Button>()->Press());
  duel.Frames(2);
  EXPECT_EQ(duel.ann->engine->activeSceneName(), "Main");
  EXPECT_FALSE(duel.ann->room().IsConnected());
  EXPECT_TRUE(duel.ann->engine->FindObjectsOfType<PlayerOnline>(true).empty());
}

TEST(Lobby, AConnectionEndedBeforeTheDuelSaysWhyAndBackStays) {
  // Held by pointer so that the hub can be destroyed while Ann's game is still running, which ends
  // her connection from the far side.
  auto hub = std::make_unique<RoomHub>();
  DuelPeer ann(*hub, "Ann", 1);
  ann.Enter();
  for (int i = 0; i < 30; ++i) ann.Frame();
  ASSERT_TRUE(ann.room().InRoom());
  hub.reset();
  for (int i = 0; i < 30; ++i) ann.Frame();
  const std::string log = ann.Text("LobbyLog");
  // Only the start of the new line is fixed, since the reason follows it; including the join line
  // proves that nothing was logged between them.
  EXPECT_NE(log.find("Ann is Joined\nNo connection: "), std::string::npos) << log;
  EXPECT_TRUE(ann.Shown("Back"));
  EXPECT_TRUE(ann.Shown("LobbyPanel"));
  EXPECT_NE(ann.Text("ScreenText"), "The connection to the server was lost") << "the lobby tells of it";
}

TEST(Lobby, AFriendsCodeLeadsToItsRoomAndAWrongOneSaysSo) {
  Duel duel;
  duel.ann->Enter();
  duel.annIn = true;
  duel.ann->lobby().CreateFriendRoom();
  ASSERT_TRUE(duel.RunUntil([&] { return !duel.ann->Text("FriendCode").empty(); }, 3));
  const std::string code = duel.ann->Text("FriendCode");
  EXPECT_EQ(code.size(), kFriendCodeLength);

  duel.bob->Enter();
  duel.bobIn = true;
  auto join = [&](const std::string& typed) {
    auto* field = duel.bob->engine->FindObject("FriendCodeInput")->GetComponent<InputField>();
    field->SetText(typed);
    duel.bob->lobby().JoinFriendRoom();
  };
  // Typed in small letters but expected in capitals in the log, so this also checks that the code
  // is upper-cased. The failed try must leave Bob able to join with the right code afterwards.
  join("qqqqq");
  duel.Run(1);
  EXPECT_TRUE(duel.bob->Text("LobbyLog").ends_with("\nNo room has the code QQQQQ")) << duel.bob->Text("LobbyLog");
  EXPECT_FALSE(duel.bob->room().InRoom());
  join(code);
  ASSERT_TRUE(duel.RunUntil([&] { return duel.bob->room().PlayerCount() == 2 && !duel.bob->Shown("LobbyPanel"); }, 3));
  EXPECT_EQ(duel.bob->room().RoomName(), code);
  EXPECT_TRUE(duel.RunUntil([&] { return duel.bob->Text("ScreenText") == "Ready?"; }, 3));
}

TEST(Lobby, AGameWaitingAloneForMinutesShowsNoErrorAndMeetsTheRivalWhoComes) {
  for (bool friendRoom : {false, true}) {
    SCOPED_TRACE(friendRoom ? "a friend's room" : "a random search");
    server::ServerLimits limits;
    // A short limit keeps the test quick: the 420 frames below are 7 seconds at 60 frames a
    // second, well past 2.
    limits.lobbyIdleSeconds = 2;
    RoomHub hub(HubLimits(limits));
    DuelPeer ann(hub, "Ann", 1), bob(hub, "Bob", 2);
    ann.Enter();
    if (friendRoom) ann.lobby().CreateFriendRoom();
    for (int i = 0; i < 60 * 3 && !ann.room().InRoom(); ++i) ann.Frame();
    ASSERT_TRUE(ann.room().InRoom());
    const std::string code = ann.Text("FriendCode");
    // Only a friend's room shows a code; in a random search the label stays empty, and the later
    // comparison with it holds for both cases.
    EXPECT_EQ(code.empty(), !friendRoom);
    for (int i = 0; i < 60 * 7; ++i) ann.Frame();  // three and a half limits
    EXPECT_EQ(ann.Text("PlayerCount"), "1/2");
    EXPECT_EQ(ann.Text("FriendCode"), code);
    EXPECT_EQ(ann.Text("LobbyLog").find("No connection"), std::string::npos) << ann.Text("LobbyLog");

    bob.Enter();
    // In the random case Bob needs no code: entering starts the search that finds Ann's room.
    if (friendRoom) {
      bob.engine->FindObject("FriendCodeInput")->GetComponent<InputField>()->SetText(code);
      bob.lobby().JoinFriendRoom();
    }
    for (int i = 0; i < 60 * 3 && bob.Text("PlayerCount") != "2/2"; ++i) {
      ann.Frame();
      bob.Frame();
    }
    EXPECT_EQ(bob.Text("PlayerCount"), "2/2");
    // Ann's frame runs before Bob's in each turn, so when his label ends the loop hers may be one
    // frame behind.
    ann.Frame();
    EXPECT_EQ(ann.Text("PlayerCount"), "2/2");
  }
}

}  // namespace
}  // namespace qf::test
