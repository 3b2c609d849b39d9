/*
 * Plays one opponent's seat: Awake gives it a name, an emoji and the list of figures, and Start
 * ties it to the controller's events. NewCard starts a timed search, and SomeoneAnsweredCorrectly
 * calls it off through the findAnswer flag. The opponent keeps its own score, which the controller
 * reads when the match ends.
 */
#include "match/ia.h"

#include "match/figure.h"
#include "match/figures.h"
#include "match/match_controller.h"
#include "match/seat_light.h"
#include "profile/resource_storage.h"

namespace qf {

void IA::Awake() {
  if (!iaNames.empty())
    iaName = iaNames[static_cast<std::size_t>(engine().random().Range(static_cast<int>(iaNames.size())))];
  if (iaNameText) iaNameText->SetText(iaName);
  gameController = engine().FindObjectOfType<MatchController>(true);
  const Figures* board = engine().FindObjectOfType<Figures>(true);
  if (GameObject* emojiChild = gameObject().GetChild(kEmojiChild)) anim = emojiChild->GetComponent<Animation>();
  resourceStorage_ = engine().FindObjectOfType<ResourceStorage>(true);
  ShowRandomEmoji();
  // Asks for the figure objects instead of reading the board's `figures`, which is not filled
  // until the board's Start.
  figures = board ? board->FigureObjects() : std::vector<GameObject*>{};
}

void IA::Start() {
  if (!gameController) return;
  Listen(gameController->NewCard, [this](MatchController& s) { OnNewCard(s); });
  Listen(gameController->SomeoneAnsweredCorrectly, [this](MatchController& s) { StopSearch(s); });
}

void IA::OnNewCard(MatchController& sender) {
  theCorrectAnswer = sender.theAnswer;
  findAnswer = true;
  StartCoroutine(FindAnswer());
}

// The running sequence is not stopped here; it sees the lowered flag when its wait is over.
void IA::StopSearch(MatchController&) { findAnswer = false; }

Routine IA::FindAnswer() {
  // Even the longest wait, 1.75 s, fits in the 2.5 s pick window, so this search is over before
  // the next card starts another one.
  co_await Wait(engine().random().Range(1.0f, 1.75f));
  if (!findAnswer) co_return;
  for (std::size_t i = 0; i < figures.size() && findAnswer; ++i) {
    Figure* figure = figures[i] ? figures[i]->GetComponent<Figure>() : nullptr;
    if (!figure || figure->figureName != theCorrectAnswer) continue;
    if (!gameController || !gameController->pickPhase) break;  // the window closed unclaimed
    if (anim) anim->Play("EmojiRound");
    // The point is ours only if the figure gave us the round.
    if (figure->IAAnswer(iaName)) {
      iaPoints = iaPoints + 1;
      if (iaPointsText) iaPointsText->SetText(std::to_string(iaPoints));
      if (auto* light = GetComponent<SeatLight>()) light->Light();
    }
    break;  // one answer per card
  }
}

void IA::PlayFinalEmoji() {
  // Draws again, so the emoji at the end may differ from the one shown during the match.
  ShowRandomEmoji();
  if (anim) anim->Play("EmojiFinal");
}

void IA::ShowRandomEmoji() {
  const int index = engine().random().Range(kEmojiChoices);
  GameObject* emojiChild = gameObject().GetChild(kEmojiChild);
  Image* image = emojiChild ? emojiChild->GetComponent<Image>() : nullptr;
  if (image && resourceStorage_) image->SetSprite(ResourceStorage::Entry(resourceStorage_->emojis, index));
}

}  // namespace qf
