/*
 * Drives a match as a chain of coroutines: StartGame leads to DrawPhase, then PickPhase,
 * RoundResults and back to DrawPhase until no rounds are left, when GameOver ends it. Figures and
 * opponents follow through the events and report back through PlayerPoint or IAPoint. The two
 * sides share pickPhase: the loop opens it, and the first accepted point or the end of the window
 * closes it. GameOver then compares the scores, pays a winning player and fills the result panel.
 */
#include "match/match_controller.h"

#include <cmath>
#include <string>

#include "match/coin_reward.h"
#include "match/ia.h"
#include "match/player_control.h"
#include "match/random_card.h"
#include "match/result_panel.h"
#include "match/round_timings.h"
#include "profile/avatar_view.h"
#include "profile/player_name.h"
#include "profile/resource_storage.h"
#include "sound/music_controller.h"

namespace qf {

void MatchController::Show(Text* label, const std::string& text) {
  if (label) label->SetText(text);
}

void MatchController::Awake() {
  musicController = engine().FindObjectOfType<MusicController>(true);
  resultPanel = engine().FindObjectOfType<ResultPanel>(true);
}

void MatchController::PrepareTheTable() {
  playerControl = engine().FindObjectOfType<PlayerControl>(true);
  Show(playerPointsText, std::to_string(playerPoints));
}

void MatchController::StartTheGame() {
  // Kept before the countdown begins, because roundsToPlay has run down by the time SetStars needs
  // the length of the match.
  matchRounds_ = roundsToPlay;
  PrepareTheTable();
  StartCoroutine(StartGame());
}

// ---- the loop ---------------------------------------------------------------

Routine MatchController::StartGame() {
  Show(screenText, "Ready?");
  co_await Wait(kRoundTimings.ready);
  Show(screenText, "Go!");
  co_await Wait(kRoundTimings.go);
  StartCoroutine(DrawPhase());
}

Routine MatchController::DrawPhase() {
  // Cleared before the check for remaining rounds, so taps during the final results are not
  // treated as late ones either.
  cardOut_ = false;
  // Checked before dealing: a match started with 0 rounds goes straight to its end without a card.
  if (roundsToPlay <= 0) {
    StartCoroutine(GameOver());
    co_return;
  }
  Show(screenText, "Draw Phase");
  StartNewRound.Raise(*this);
  co_await Wait(kRoundTimings.draw);
  Show(screenText, " ");
  Deal();
  cardOut_ = true;
  // Listeners run while pickPhase is still false, so a point claimed directly inside one of them
  // would be refused.
  NewCard.Raise(*this);
  StartCoroutine(PickPhase());
}

Routine MatchController::PickPhase() {
  pickPhase = true;
  // A point closes pickPhase early but does not shorten this wait, so the results come after the
  // full window either way.
  co_await Wait(kRoundTimings.pickWindow);
  pickPhase = false;
  StartCoroutine(RoundResults());
}

Routine MatchController::RoundResults() {
  roundsToPlay = roundsToPlay - 1;
  Show(screenText, "Point to " + roundWinner);
  co_await Wait(kRoundTimings.result);
  StartCoroutine(DrawPhase());
}

void MatchController::Deal() {
  // Without a template no card is laid and theAnswer keeps its previous value.
  if (!card) return;
  GameObject& copy = engine().Instantiate(card, cardPosition, cardRotation);
  ++dealtCards_;
  copy.SetName("Card" + std::to_string(dealtCards_));
  // The answer is read straight after the copy is made, so the card must have chosen it by the
  // time Instantiate returns.
  const RandomCard* drawn = copy.GetComponent<RandomCard>();
  theAnswer = drawn ? drawn->correctAnswer : std::string();
}

// ---- answers ----------------------------------------------------------------

void MatchController::PlayerPoint(const std::string& playerName) {
  if (!pickPhase) return;
  // Closed before the event is raised, so no listener can score the same round again.
  pickPhase = false;
  playerPoints = playerPoints + 1;
  Show(playerPointsText, std::to_string(playerPoints));
  roundWinner = playerName;
  SomeoneAnsweredCorrectly.Raise(*this);
  if (playerControl) playerControl->PlayRoundEmoji();
}

// Records only who won the round. The opponent's total lives in its IA, where GameOver reads it.
void MatchController::IAPoint(const std::string& pointToIA) {
  if (!pickPhase) return;
  roundWinner = pointToIA;
  pickPhase = false;
  SomeoneAnsweredCorrectly.Raise(*this);
}

// ---- the end of a match -----------------------------------------------------

Routine MatchController::GameOver() {
  Show(screenText, "The Winner is... ");
  std::string textWinner;
  int idIA = 0;

  // The opponents in seat order, then the player; the player leads at the start.
  std::vector<int> scores;
  std::vector<const IA*> opponents;
  for (GameObject* seat : theIAs) {
    const IA* ia = seat ? seat->GetComponent<IA>() : nullptr;
    // A seat without an IA still adds an entry, which keeps index j pointing at the same seat in
    // theIAs.
    opponents.push_back(ia);
    scores.push_back(ia ? ia->iaPoints : 0);
  }
  scores.push_back(playerPoints);

  int best = playerPoints;
  bool playerLeads = true;
  int ties = 0;
  // A new leader resets the ties. With the player on 4 and opponents on 4, 3 and 5, the first
  // makes one tie, then the third leads alone and wins. With 3 against 5, 5 and 0, the second 5
  // ties with the first.
  for (std::size_t j = 0; j < scores.size(); ++j) {
    const int s = scores[j];
    const bool opponent = j < opponents.size();
    if (s > best) {
      if (opponent) {
        playerLeads = false;
        textWinner = opponents[j] ? opponents[j]->iaName : std::string();
        idIA = static_cast<int>(j);
        ties = 0;
      }
      best = s;
    } else if (s == best && opponent) {
      ++ties;
    }
  }

  if (ties > 0) {
    textWinner = "Tie!";
    co_await Wait(kRoundTimings.winner);
    GameResults(textWinner);
    if (musicController) musicController->PlayEnding();
    ShowResult(textWinner, nullptr, false);
  } else if (playerLeads) {
    textWinner = "You are the Champion!";
    co_await Wait(kRoundTimings.winner);
    GameResults(textWinner);
    if (playerControl) playerControl->PlayFinalEmoji();
    if (musicController) musicController->PlayVictory();
    // Stored before the panel opens, because the panel shows whether the star was earned.
    const bool star = SetStars();
    EarningCoins();
    ShowResult(textWinner, playerControl ? &playerControl->gameObject() : nullptr, star);
  } else {
    co_await Wait(kRoundTimings.winner);
    GameResultsIA(textWinner, idIA);
    if (musicController) musicController->PlayEnding();
    // The same index that found the winner's name also finds the seat for the avatar and emoji.
    const auto seat = static_cast<std::size_t>(idIA);
    ShowResult(textWinner, seat < theIAs.size() ? theIAs[seat] : nullptr, false);
  }
}

void MatchController::ShowResult(const std::string& title, GameObject* winnerSeat, bool starEarned) {
  if (!resultPanel) return;
  MatchResult result;
  result.title = title;
  result.starEarned = starEarned;
  for (GameObject* seat : theIAs) {
    const IA* ia = seat ? seat->GetComponent<IA>() : nullptr;
    // Seats that are not active in the scene are left off the score list.
    if (ia && seat->activeInHierarchy()) result.scores.push_back({ia->iaName, ia->iaPoints});
  }
  const std::string name = engine().prefs().GetString("PlayerName");
  result.scores.push_back({PlayerName::IsBlank(name) ? "You" : name, playerPoints});

  // A null seat means a tie, and then neither an avatar nor an emoji is filled in.
  GameObject* seat = winnerSeat;
  if (const AvatarView* view = seat ? seat->GetComponentInChildren<AvatarView>() : nullptr) {
    result.someoneWon = true;
    // This order fixes which part each index of winnerAvatar holds; a missing image leaves its
    // entry untouched.
    const Image* parts[] = {view->cbody, view->cface, view->chair, view->ckit};
    for (std::size_t i = 0; i < 4; ++i)
      if (parts[i]) result.winnerAvatar[i] = parts[i]->sprite();
  }
  // The player's emoji comes from the saved choice, entry 0 by default, while an opponent's is
  // read from the image on its seat, after GameResultsIA has called PlayFinalEmoji.
  if (seat && playerControl && seat == &playerControl->gameObject()) {
    if (const auto* catalogue = engine().FindObjectOfType<ResourceStorage>(true))
      result.winnerEmoji = ResourceStorage::Entry(catalogue->emojis, engine().prefs().GetInt("FinalEmoji", 0));
  } else if (seat) {
    if (GameObject* emoji = seat->GetChild(IA::kEmojiChild))
      if (const auto* image = emoji->GetComponent<Image>()) result.winnerEmoji = image->sprite();
  }
  resultPanel->Show(result);
}

void MatchController::GameResults(const std::string& results) {
  Show(screenText, results);
  if (homeButton) homeButton->SetActive(true);
}

void MatchController::GameResultsIA(const std::string& results, int iaID) {
  Show(screenText, results);
  if (iaID >= 0 && static_cast<std::size_t>(iaID) < theIAs.size() && theIAs[static_cast<std::size_t>(iaID)])
    if (IA* ia = theIAs[static_cast<std::size_t>(iaID)]->GetComponent<IA>()) ia->PlayFinalEmoji();
  if (homeButton) homeButton->SetActive(true);
}

bool MatchController::SetStars() {
  // Single precision on purpose: 0.6f * 50 lies a hair above 30, so 30 of 50 earns no star.
  const float threshold = static_cast<float>(matchRounds_) * 0.6f;
  // The points must exceed the threshold: 15 rounds give 9, so 10 points are needed. When they
  // fall short, && stops before anything is stored.
  return static_cast<float>(playerPoints) > threshold && engine().prefs().SetIntOnce(starKey(), 1);
}

void MatchController::EarningCoins() {
  // For example, 25 points come to 2.5 and pay 2 coins, while 35 come to 3.5 and pay 4.
  const int coins = CoinReward(playerPoints, 0.1f);
  ShowCoinReward(coinsEarned, coins);
  engine().prefs().AddInt("MyCoins", coins);
}

// Reloading the scene rebuilds the match state, while coins and stars stay in the stored
// preferences.
void MatchController::ResetGame() { engine().LoadScene(engine().activeSceneName()); }

}  // namespace qf
