#pragma once
// One pickable figure of the table, answered by the local player, by a
// computer opponent, or by the player in practice mode.
#include <optional>
#include <string>

#include "platform/animation.h"
#include "platform/engine.h"

namespace qf {

class FXController;
class MatchController;
class PickMark;

class Figure : public Component {
 public:
  MatchController* gameController = nullptr;
  FXController* fXController = nullptr;
  Animation* anim = nullptr;                    // the one on this object
  PickMark* pickMark = nullptr;                 // the one on this object, if any
  std::string correctAnimName;                  // the scene's: played when this figure is answered correctly
  std::string figureName;                       // the object's own name
  std::optional<std::string> theCorrectAnswer;  // none before the first card
  bool alreadyPick = false;                     // tapped by the local player during this card's window

  void Awake() override;
  void Start() override;
  void PlayerAnswer(const std::string& playerName);
  // True when this gave the round to the opponent.
  bool IAAnswer(const std::string& iaName);
  void PracticeAnswer();
  void OnNewCard(MatchController& sender);

 private:
  bool IsTheAnswer() const { return theCorrectAnswer && *theCorrectAnswer == figureName; }
  void PlayCorrectClip();
  void Mark(bool correct);
  // The figure of the current answer, when it is another one (practice marks it too).
  Figure* AnswerFigure() const;
  void PlaySound(const char* name);
};

}  // namespace qf
