/*
 * Draws the risk from its level outward: the level picks one colour, which tints the chip's dot,
 * words and background, and the reason follows beside it. The look is chosen inside an environment
 * reader, so the same label fits both the phone and the dark surface. The reveal flag is shared by
 * pointer between the label, its button and whoever passed it in. A tap only flips that flag; the
 * control's title and the command under the row follow on the next build.
 */
#include "vornshared/phonekit/risk_label.h"

#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

namespace VornShared {

using namespace views;

namespace {

// The platform's standard orange, per appearance.
constexpr Colour systemOrange = Colour::pair(0xFF9500, 0xFF9F0A);

Node chip(const Risk& risk, Colour level, bool phone) {
  // The qualified name is needed: the variable being declared already hides the function words
  // within its own initializer.
  std::string words = VornShared::words(risk.level);
  Node stack = hstack({circle({.fill = level}).frame({.width = 7, .height = 7}), text(words)}, 5)
                   .font(systemFont(TextStyle::footnote, Weight::semibold))
                   .foreground(level)
                   .padding({3, phone ? 9.0 : 8.0, 3, phone ? 9.0 : 8.0})
                   .background(capsule(level.withOpacity(phone ? 0.1 : 0.16)));
  // Only the phone's chip gets an outline, and its fill is fainter, 0.1 against 0.16.
  if (phone)
    stack = Node(std::move(stack).overlay(
        shape({Shape::Form::capsule}, Paint{.stroke = level.withOpacity(0.25), .lineWidth = 1, .strokeInside = true})));
  // A level that came from the model is said to be so in the accessibility label alone; the
  // visible chip shows just the level.
  std::string spoken = risk.source == Risk::Source::model ? L("%@, raised by Haiku", {words}) : words;
  return std::move(stack).accessibilityLabel(spoken).id("risk-level");
}

// Both looks carry the same id and spoken label, so the revealed command is found the same way in
// either.
Node revealed(const std::string& command, bool phone) {
  std::string spoken = L("Command: %@", {command});
  if (phone) return CodeBlock{command, std::nullopt, true, false}.body().accessibilityLabel(spoken).id("risk-command");
  return text(command)
      .font(systemFont(TextStyle::footnote, Weight::regular, Design::monospaced))
      .foreground(white)
      .padding({6, 10, 6, 10})
      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
      .background(roundedRect(8, black.withOpacity(0.35)))
      .accessibilityLabel(spoken)
      .id("risk-command");
}

}  // namespace

Colour RiskLabel::colour(Risk::Level level) {
  switch (level) {
    case Risk::Level::low:
      return Colour::fixed(0x8BD5A0);
    case Risk::Level::check:
      return Colour::fixed(0xF6C15E);
    case Risk::Level::risky:
      return Colour::fixed(0xFF6961);
  }
  // Reached only by a value outside the three enumerators, which is coloured like low.
  return Colour::fixed(0x8BD5A0);
}

Colour RiskLabel::phoneColour(Risk::Level level) {
  switch (level) {
    case Risk::Level::low:
      return PhoneColour::done;
    case Risk::Level::check:
      return systemOrange;
    case Risk::Level::risky:
      return PhoneColour::failed;
  }
  return PhoneColour::done;
}

// Reads the shared flag unchecked, so showing must not be null. An absent, empty or one-line
// command gives "Show command", while three lines give "Show all 3 lines".
std::string RiskLabel::controlTitle() const {
  if (*showing) return L("Hide command");
  auto count = static_cast<long long>(CommandText::lines(command.value_or("")).size());
  return count < 2 ? L("Show command") : L("Show all %lld lines", {count});
}

Node RiskLabel::body() const {
  if (!risk) return vstack({});
  // The reader gets a copy, so it does not depend on this label still existing when it runs. The
  // copy shares the same showing pointer, and taps therefore reach the flag the screen keeps.
  RiskLabel self = *this;
  return environmentReader([self](const Environment& env) {
    bool phone = env.phoneStyled;
    Colour level = phone ? phoneColour(self.risk->level) : colour(self.risk->level);
    // An empty command counts as none. The flag may still be true from before, so the reveal below
    // tests this as well.
    bool hasCommand = self.command && !self.command->empty();
    std::vector<Node> row{chip(*self.risk, level, phone),
                          text(CoreWords::say(self.risk->reason))
                              .font(systemFont(TextStyle::footnote))
                              .foreground(phone ? PhoneColour::secondary : white.withOpacity(0.75))
                              .id("risk-reason")};
    if (hasCommand) {
      row.push_back(spacer(4));
      auto showing = self.showing;
      row.push_back(button(text(self.controlTitle())
                               .font(systemFont(TextStyle::footnote, Weight::medium))
                               .foreground(phone ? PhoneColour::action : white.withOpacity(0.85)),
                           [showing] { *showing = !*showing; })
                        .id("risk-show-command"));
    }
    std::vector<Node> parts{hstack(std::move(row), 8, VAlign::top)};
    if (*self.showing && hasCommand) parts.push_back(revealed(*self.command, phone));
    Node label = vstack(std::move(parts), 6, HAlign::leading).padding({4, 0, 0, 0}).id("risk-label");
    // The label follows the reduce-motion setting alone, whatever motionStill says.
    if (!env.reduceMotion) {
      label.environment.motionStill = false;
      label.animation = Motion::swap;
      // The value changes only when the flag flips, so a new level or reason does not alter it.
      label.animatedValue = *self.showing ? "shown" : "hidden";
    }
    return label;
  });
}

}  // namespace VornShared
