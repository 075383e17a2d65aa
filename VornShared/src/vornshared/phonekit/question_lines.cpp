/*
 * Turns the fields of each small line into a node, with no state kept and no taps handled, so the
 * same fields give the same drawing. Colour and symbol are picked from flags and the outcome's
 * result, and the symbols built here directly are hidden from accessibility because the words
 * beside them carry the meaning. The text helper is a free function for a reason: inside a struct
 * with a member called text, that name means the member and not the view function.
 */
#include "vornshared/phonekit/question_lines.h"

#include "vornshared/phonekit/cards.h"
#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/status.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

namespace VornShared {

using namespace views;

namespace {

Node coloured(std::string words, PhoneType type, Colour colour, std::optional<Weight> weight = std::nullopt) {
  return phoneFont(text(std::move(words)), type, weight).foreground(colour);
}

}  // namespace

// The label and the optional note form one stretching column, which pushes the Face ID mark to the
// trailing edge. Without a note the column holds the label alone, and the minimum height still
// keeps the row's size.
Node OptionLine::body() const {
  std::vector<Node> texts{coloured(option.label, PhoneType::rowTitle, PhoneColour::text)};
  if (option.note) texts.push_back(coloured(*option.note, PhoneType::line, PhoneColour::secondary));
  std::vector<Node> parts{KeyBadge{option.key, false}.body(),
                          vstack(std::move(texts), PhoneTokens::Size::rowLineGap, HAlign::leading)
                              .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})};
  if (faceID) parts.push_back(symbol("faceid").foreground(PhoneColour::secondary).accessibilityHidden());
  return hstack(std::move(parts), PhoneTokens::Size::rowGap)
      .padding({10, 16, 10, 16})
      .frame({.maxWidth = infinity,
              .minHeight = PhoneTokens::Size::rowMinHeight,
              .alignment = {HAlign::leading, VAlign::center}})
      .hitRectangle();
}

Node ClaimWarning::body() const {
  return PhoneNote{text, "exclamationmark.shield.fill", PhoneNote::Tone::problem}.body().accessibilityLabel(text).id(
      "claim-warning");
}

// Only sent gets the checkmark and the good tone. Every other result, refused included, is drawn
// with the cross in the plain tone. The same words are shown and spoken, whichever of the two
// sizes is chosen.
Node OutcomeLine::body() const {
  std::string words = CoreWords::say(outcome.label);
  bool sent = outcome.result == RelayStatus::Outcome::Result::sent;
  // This local name hides the view function symbol for the rest of the method.
  std::string symbol = sent ? "checkmark.circle.fill" : "xmark.octagon";
  PhoneNote::Tone tone = sent ? PhoneNote::Tone::good : PhoneNote::Tone::plain;
  Node note = compact ? PhoneNote{words, symbol, tone}.body() : NotePanel{words, symbol, tone}.body();
  return std::move(note).accessibilityLabel(words).id("outcome");
}

// Title and reason are kept as strings because each is used twice, once drawn and once joined into
// the single accessibility label.
Node AnswerOnMacNote::body() const {
  std::string title = L("Answer on your Mac");
  std::string why = L("Vorn isn't sure it read this one right, or only your Mac takes its answers.");
  Node stack = hstack({IconTile{"laptopcomputer", std::nullopt}.body(),
                       vstack({coloured(title, PhoneType::rowTitle, PhoneColour::text),
                               coloured(why, PhoneType::line, PhoneColour::secondary)},
                              PhoneTokens::Size::rowLineGap, HAlign::leading)
                           .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})},
                      PhoneTokens::Size::rowGap, VAlign::top);
  return phoneSurface(std::move(stack), 16).accessibilityLabel(title + ", " + why).id("mac-only");
}

// While Face ID is asked for, the sign is a still symbol; otherwise it is a turning arc, held in a
// 16 by 16 frame.
Node BusyLine::body() const {
  Node sign = faceID ? symbol("faceid")
                           .font(systemFont(TextStyle::body, Weight::medium))
                           .foreground(PhoneColour::text)
                           .accessibilityHidden()
                     : TurningArc{2}.body().frame({.width = 16, .height = 16});
  return hstack({std::move(sign), coloured(text, PhoneType::smallButton, PhoneColour::secondary)}, 10)
      .padding(EdgeInsets::horizontal(20))
      .frame({.maxWidth = infinity, .minHeight = 48})
      .background(capsule(PhoneColour::control))
      .accessibilityLabel(text);
}

}  // namespace VornShared
