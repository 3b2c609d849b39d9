/*
 * Fills and reveals the end-of-match panel in one call, skipping widgets left null; without the
 * panel itself, only the pause button and screen text are hidden.
 */
#include "match/result_panel.h"

#include <algorithm>

namespace qf {

void ResultPanel::Show(const MatchResult& result) {
  if (pauseButton) pauseButton->SetActive(false);
  if (screenText) screenText->SetActive(false);
  if (!panel) return;
  panel->SetActive(true);
  if (title) title->SetText(result.title);
  if (winner) winner->SetActive(result.someoneWon);
  for (std::size_t i = 0; i < avatar.size(); ++i)
    if (avatar[i] && result.someoneWon) avatar[i]->SetSprite(result.winnerAvatar[i]);
  if (emoji) {
    emoji->gameObject().SetActive(result.someoneWon);
    if (result.someoneWon) emoji->SetSprite(result.winnerEmoji);
  }
  // Sorting a copy leaves the result in seat order, and the stable sort keeps ties in that order:
  // points 3, 5, 3 list seats 1, 0, 2.
  std::vector<MatchResult::Score> ranked = result.scores;
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.points > b.points; });
  for (std::size_t i = 0; i < names.size() && i < points.size(); ++i) {
    const bool used = i < ranked.size();
    if (names[i]) names[i]->SetText(used ? ranked[i].name : std::string());
    if (points[i]) points[i]->SetText(used ? std::to_string(ranked[i].points) : std::string());
  }
  if (star) star->SetActive(result.starEarned);
}

}  // namespace qf
