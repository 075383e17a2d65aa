/*
 * Turns a project name and two flags into one capsule: the flags choose the symbol, the sizes and
 * the wording, and the name is added when there is one. The sentence for accessibility is built
 * apart from the visible parts, because the capsule itself shows just the symbol and the name.
 */
#include "vornshared/phonekit/cloud.h"

#include "vornshared/phonekit/type.h"
#include "vornshared/words/localized.h"

namespace VornShared {

using namespace views;

namespace {

// Guards each dereference of the project below, and keeps an empty name from leaving a comma with
// nothing after it.
bool named(const std::optional<std::string>& project) { return project && !project->empty(); }

}  // namespace

std::string CloudMark::spoken(const std::optional<std::string>& project) {
  return named(project) ? L("On Di duver, %@", {*project}) : L("On Di duver");
}

std::string CloudMark::label() const {
  if (!moved) return spoken(project);
  std::string said = L("Moved to Di duver");
  return named(project) ? said + ", " + *project : said;
}

Node CloudMark::body() const {
  bool row = size == Size::row;
  std::vector<Node> parts{
      symbol(moved ? "icloud.and.arrow.up.fill" : "cloud.fill").font(systemFont(row ? 9 : 11, Weight::semibold))};
  if (named(project)) {
    Node name = views::text(*project);
    // A long name is cut in the middle, so both its start and its end stay readable on the one
    // line.
    name.environment.lineLimit = LineLimit{.lines = 1, .cutsInTheMiddle = true};
    parts.push_back(std::move(name));
  }
  double x = row ? 6 : 8, y = row ? 2 : 3;
  return hstack(std::move(parts), row ? 3 : 4, VAlign::center)
      .font(row ? systemFont(TextStyle::caption2, Weight::semibold) : systemFont(TextStyle::footnote, Weight::medium))
      .foreground(PhoneColour::secondary)
      .padding({y, x, y, x})
      .background(capsule(PhoneColour::sunken))
      .overlay(
          shape({Shape::Form::capsule}, Paint{.stroke = PhoneColour::hairline, .lineWidth = 1, .strokeInside = true}))
      .id("cloud-mark")
      .accessibilityLabel(label());
}

}  // namespace VornShared
