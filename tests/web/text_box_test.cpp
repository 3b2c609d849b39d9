// The page's text box follows the input field on the screen and hands typing back to it.
#include "web/text_box.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace qf {
namespace {

class TextBoxOverField : public ::testing::Test {
 protected:
  Engine engine{EngineServices{.seed = 1, .store = nullptr, .audio = nullptr, .room = nullptr}};
  InputField* field = nullptr;
  // A letterbox: the page's pixels are half the screen's, 10 px down.
  PageTextBox box{[](Vec2 screen) { return Vec2{screen.x / 2, screen.y / 2 + 10}; }};

  TextBoxOverField() {
    engine.RegisterScene("Main", [this](Engine& e) {
      field = &e.CreateObject("Field").AddComponent<InputField>();
      field->center = {640, 350};
      field->size = {300, 56};
      field->placeholder = "7 letters";
      field->characterLimit = 3;
      field->gameObject().SetActive(false);
    });
    EXPECT_TRUE(engine.LoadSceneNow("Main"));
    engine.SetScreenSize(Engine::kSidewaysCanvas);
  }
};

TEST_F(TextBoxOverField, ShowsWhereTheFieldIsDrawnOnlyWhileItIsShown) {
  EXPECT_FALSE(box.Follow(engine));  // nothing to show, nothing changes
  EXPECT_FALSE(box.box());

  field->gameObject().SetActive(true);
  ASSERT_TRUE(box.Follow(engine));
  EXPECT_EQ(box.box(),
            (TextBox{.left = 245, .top = 171, .width = 150, .height = 28, .text = "", .placeholder = "7 letters"}));
  EXPECT_FALSE(box.Follow(engine));  // unchanged: the page is not told again

  field->gameObject().SetActive(false);
  EXPECT_TRUE(box.Follow(engine));
  EXPECT_FALSE(box.box());
}

TEST_F(TextBoxOverField, TypingGoesToTheFieldWhichHasTheLastWord) {
  field->gameObject().SetActive(true);
  box.Follow(engine);
  box.Typed(engine, "Anna");  // over the field's limit
  EXPECT_EQ(field->text(), "Ann");
  ASSERT_TRUE(box.Follow(engine));
  EXPECT_EQ(box.box()->text, "Ann");  // the box is given the text the field kept
  // Typed and cut back between two frames to what the box was last given: it is given it again.
  box.Typed(engine, "Annx");
  EXPECT_EQ(field->text(), "Ann");
  ASSERT_TRUE(box.Follow(engine)) << "the box holds \"Annx\" until told";
  EXPECT_EQ(box.box()->text, "Ann");

  field->gameObject().SetActive(false);
  box.Typed(engine, "Bo");  // a late change of a box that has gone
  EXPECT_EQ(field->text(), "Ann");
}

TEST_F(TextBoxOverField, ReturnIsPressedOnlyWhileAFieldIsShown) {
  PageTextBox::Confirmed(engine);
  EXPECT_FALSE(engine.input().KeyPressed(KeyCode::Return));
  field->gameObject().SetActive(true);
  PageTextBox::Confirmed(engine);
  EXPECT_TRUE(engine.input().KeyPressed(KeyCode::Return));
}

}  // namespace
}  // namespace qf
