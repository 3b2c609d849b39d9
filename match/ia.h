#pragma once
// A computer opponent: on every card it waits 1 to 1.75 s and then picks the
// right figure, unless somebody has taken the round meanwhile.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class MatchController;
class ResourceStorage;

class IA : public Component {
 public:
  static constexpr int kEmojiChoices = 75;       // an opponent shows one of the first 75 emojis
  static constexpr std::size_t kEmojiChild = 3;  // the child that carries the emoji image and its clips

  std::vector<GameObject*> figures;  // the table's figures, in the board's slot order
  Text* iaPointsText = nullptr;
  Text* iaNameText = nullptr;
  std::vector<std::string> iaNames;  // the scene's
  Animation* anim = nullptr;         // on the emoji child
  int iaPoints = 0;
  MatchController* gameController = nullptr;
  std::string theCorrectAnswer;
  std::string iaName;
  bool findAnswer = false;

  void Awake() override;
  void Start() override;
  void OnNewCard(MatchController& sender);
  void StopSearch(MatchController& sender);
  void PlayFinalEmoji();

 private:
  Routine FindAnswer();
  void ShowRandomEmoji();
  ResourceStorage* resourceStorage_ = nullptr;
};

}  // namespace qf
