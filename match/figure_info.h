#pragma once
// One figure of the table as every card knows it.
#include <string>

#include "platform/math.h"
#include "platform/ui.h"

namespace qf {

struct FigureInfo {
  std::string figureName;  // equals the name of one figure object on the table
  Color figureColor;       // the figure's own colour
  Sprite figureSprite;     // drawn with a colour as its tint
};

}  // namespace qf
