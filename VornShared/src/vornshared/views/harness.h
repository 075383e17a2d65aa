// Driving a screen in tests and the gallery: the screen is built by a
// function (a view is a value rebuilt from its inputs), laid out at a
// width, and asked what it shows; taps and typing fire the node's actions
// and rebuild it; the clock moves motion on; `spoken` lists what a screen
// reader reads, in order.
//
//   Harness screen([&] { return counterView(count, [&] { ++count; }); });
//   screen.tap("add");
//   screen.findText("1 agent needs you");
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
  const Laid* findText(const std::string& text) const;
  const Laid* findLabel(const std::string& label) const;

  // Fires the tap action of the node with the identifier; false (and
  // nothing fires) when there is none or it or an ancestor is disabled.
  bool tap(const std::string& identifier);
  // Taps whatever takes taps at the point: the innermost enabled node with
  // a tap action whose hit area holds it.
  bool tapAt(Point point);
  bool type(const std::string& identifier, const std::string& text);
  // Activates the `index`-th link of the styled text with the identifier
  // through the environment's open-link action; the system opens it when
  // the action says so. Discarded when there is no such link.
  LinkResult activateLink(const std::string& identifier, std::size_t index = 0);
  void advance(double seconds);

  std::vector<std::string> spoken() const;
  std::string svg() const;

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

// What is wrong with a placed screen: children outside their parents (and
// content outside its own frame or a layer outside its place), siblings of a stack overlapping, text lines wider than
// their box when measured with `metrics`, enabled controls without an identifier or label.
std::vector<std::string> geometryProblems(const Laid& root, const TextMetrics& metrics);

}  // namespace VornShared::views
