#pragma once
// A second offline match controller for a scene that holds it in place of
// GameController: the same round loop and match end, with the star stored
// under a key the scene gives and the rounds the scene gives; no practice
// flow, and a set-up that leaves the time scale as it finds it.
#include <string>
#include <string_view>

#include "match/match_controller.h"

namespace qf {

class PracticeController : public MatchController {
 public:
  std::string starsController;  // the scene's: the stored key of this controller's star

 protected:
  std::string_view starKey() const override { return starsController; }
};

}  // namespace qf
