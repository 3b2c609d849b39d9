#pragma once
// A second offline match controller for a scene that holds it in place of
// GameController: the same round loop and match end, with the star stored
// under a key the scene gives, rounds the scene gives, no practice flow, and
// a set-up that leaves the time scale as it finds it.
#include <string>

#include "match/offline_controller.h"

namespace qf {

class PracticeController : public OfflineController {
 public:
  std::string starsController;  // the scene's: the stored key of this controller's star

  void Awake() override { FindMusic(); }

 protected:
  const std::string& StarKey() const override { return starsController; }
};

}  // namespace qf
