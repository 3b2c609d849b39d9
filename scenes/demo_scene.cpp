#include "scenes/demo_scene.h"

#include "platform/physics.h"
#include "platform/ui.h"
#include "scenes/demo_tap_reporter.h"
#include "scenes/demo_ticker.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, for scripts and the trace:
//   "Main Camera"        the camera over the table
//   "Red Cube"           a box collider, left
//   "Blue Ball"          a sphere collider, right
//   "Ball Behind Cube"   a sphere drawn right behind "Red Cube": a tap on it hits the cube
//   "Sleeping Ball"      a sphere collider on a hidden object
//   "Tap Label"          text: "tapped NAME" or "missed" after each press; raises Tapped
//   "Clock"              counts ticks every 0.5 s into "Clock Label"; raises Tick, and Stopped
//   "Clock Label"        text: "tick N", "stopped at N"
//   "Start Button"       starts the clock again
//   "Stop Button"        stops the clock
//   "Locked Button"      a button that is not interactable
//   "Name Field"         an input field of at most 8 characters

namespace {

constexpr Vec3 kCameraPosition{0, 6, -6};

void AddBall(Engine& engine, const char* name, Vec3 position, float radius) {
  GameObject& o = engine.CreateObject(name);
  o.SetLocalPosition(position);
  o.AddComponent<SphereCollider>(radius);
}

}  // namespace

void BuildDemoScene(Engine& engine) {
  GameObject& camera = engine.CreateObject("Main Camera");
  camera.SetLocalPosition(kCameraPosition);
  camera.SetLocalRotation(Quat::Euler(45, 0, 0));  // looking down at the middle of the table
  camera.AddComponent<Camera>();

  const Vec3 cubePosition{-1.5f, 0.5f, 0};
  GameObject& cube = engine.CreateObject("Red Cube");
  cube.SetLocalPosition(cubePosition);
  cube.AddComponent<BoxCollider>();

  AddBall(engine, "Blue Ball", {1.5f, 0.5f, 0}, 0.5f);
  // Further along the line from the camera through the cube's centre.
  AddBall(engine, "Ball Behind Cube", kCameraPosition + (cubePosition - kCameraPosition) * 1.35f, 0.3f);
  AddBall(engine, "Sleeping Ball", {0, 0.5f, 1.5f}, 0.5f);
  engine.FindObject("Sleeping Ball")->SetActive(false);

  Text& tapLabel = widgets::Label(engine, "Tap Label", nullptr, {640, 60}, {600, 48});
  tapLabel.gameObject().AddComponent<DemoTapReporter>().label = &tapLabel;

  Text* clockLabel = &widgets::Label(engine, "Clock Label", nullptr, {640, 120}, {600, 48});
  const Vec2 buttonSize{200, 60};
  Button& start = widgets::Press(engine, "Start Button", nullptr, {420, 640}, buttonSize, "Start", {});
  Button& stop = widgets::Press(engine, "Stop Button", nullptr, {640, 640}, buttonSize, "Stop", {});
  widgets::Press(engine, "Locked Button", nullptr, {860, 640}, buttonSize, "Locked", {}).interactable = false;
  auto& clock = engine.CreateObject("Clock").AddComponent<DemoTicker>();
  clock.label = clockLabel;
  clock.startButton = &start;
  clock.stopButton = &stop;

  auto& field = engine.CreateObject("Name Field").AddComponent<InputField>();
  field.center = {640, 560};
  field.size = {400, 56};
  field.characterLimit = 8;
  field.placeholder = "Your name";
}

}  // namespace qf
