// Driving a screen in the gallery, the phone's page and tests: the screen
// is built by a function (a view is a value rebuilt from its inputs), laid
// out at a width, and asked what it shows; taps and typing fire the node's
// actions and rebuild it; `spoken` lists what a screen reader reads, in
// order.
//
//   Harness screen([&] { return counterView(count, [&] { ++count; }); });
//   screen.tap("add");
//   screen.spoken();
#pragma once

#include "vornshared/views/display.h"
#include "vornshared/views/layout.h"
#include "vornshared/views/text_metrics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VornShared::views {

class Harness {
 public:
  using Build = std::function<Node()>;

  // Under test motion is still, as the platform's own test harness has it.
  static Environment testEnvironment();

  explicit Harness(Build build, Environment env = testEnvironment(), double width = 390,
                   std::shared_ptr<const TextMetrics> metrics = std::make_shared<FixedMetrics>());

  const Laid& screen() const { return laid_; }
  Environment& environment() { return env_; }
  // Lays the screen out again (after the environment or the inputs changed).
  void rebuild();

  const Laid* find(const std::string& identifier) const;

  // Fires the tap action of the node with the identifier; false (and
  // nothing fires) when there is none or it or an ancestor is disabled.
  bool tap(const std::string& identifier);
  bool type(const std::string& identifier, const std::string& text);
  // Activates the `index`-th link of the styled text with the identifier
  // through the environment's open-link action; the system opens it when
  // the action says so. Discarded when there is no such link.
  LinkResult activateLink(const std::string& identifier, std::size_t index = 0);

  std::vector<std::string> spoken() const;
  std::string svg() const;

  // Where the links go that the open-link action lets the system open.
  SystemOpener systemOpener = openWithSystem;

 private:
  Build build_;
  Environment env_;
  double width_;
  std::shared_ptr<const TextMetrics> metrics_;
  Node root_;
  Laid laid_;
};

// One line per element a screen reader stops at: its label (or its text),
// its value, ", button" for controls, ", dimmed" when disabled, then its hint. Hidden
// nodes and their descendants, and texts without words, are left out; a
// labelled node or a control
// is read as one element, its content not again.
std::vector<std::string> spokenList(const Laid& root);
// What a screen reader reads for a subtree: its label, else its texts' words joined by spaces.
std::string wordsOf(const Laid& laid);

// The first node, in drawing order from the root, that matches.
const Laid* firstWhere(const Laid& root, const std::function<bool(const Laid&)>& match);

}  // namespace VornShared::views
