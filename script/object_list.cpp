/*
 * Prints a tree of scene objects as text, two spaces of indent for each level, with a note in
 * brackets of what can be done to an object. Both public functions share one recursive walk. They
 * differ in where it starts and in whether hidden objects are marked.
 */
#include "script/object_list.h"

#include "platform/physics.h"
#include "platform/ui.h"

namespace qf {

namespace {

// The note comes first, then the kinds in a fixed order, as in "  (button: click, hidden)". An
// object under a hidden parent counts as hidden too.
std::string Kinds(const GameObject& o, bool showsHidden, const std::string& note) {
  std::string kinds = note;
  auto add = [&](const char* kind) { kinds += (kinds.empty() ? "" : ", ") + std::string(kind); };
  if (o.GetComponent<Button>()) add("button: click");
  if (o.GetComponent<InputField>()) add("input field: type");
  if (o.GetComponent<Text>()) add("label");
  if (o.GetComponent<Collider>()) add("tap");
  if (showsHidden && !o.activeInHierarchy()) add("hidden");
  return kinds.empty() ? "" : "  (" + kinds + ")";
}

// `later`: the tree is listed as it will be once made, with `note` on its root.
void List(const GameObject& o, int depth, std::string& out, bool later = false, const std::string& note = {}) {
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + o.name() + Kinds(o, !later, note) + "\n";
  for (const GameObject* child : o.children()) List(*child, depth + 1, out, later);
}

}  // namespace

std::string ListObjects(const Engine& engine) {
  std::string out;
  // Roots only: the walk reaches the others through their parents, and would list them twice
  // otherwise.
  for (const GameObject* o : engine.Objects())
    if (!o->parent()) List(*o, 0, out);
  return out;
}

std::string ListLaterObjects(const GameObject& root, const std::string& when) {
  std::string out;
  List(root, 0, out, true, when);
  return out;
}

}  // namespace qf
