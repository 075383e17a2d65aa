/*
 * Picks the wording for the preferred languages first, then defers the drawing to an environment
 * reader, since the phone look is known only from the environment. The same stack of one or two
 * lines serves both looks; only its colours and the panel around it differ.
 */
#include "vornshared/phonekit/explain_line.h"

#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

Node phonePanel(Node content, bool on) {
  // Outside the phone look the content comes back as it is, so the caller can wrap it without a
  // branch.
  if (!on) return content;
  const double radius = 14;
  Node sparkle = symbol("sparkle")
                     .font(systemFont(TextStyle::caption, Weight::semibold))
                     .foreground(PhoneColour::working)
                     .padding({3, 0, 0, 0})
                     .accessibilityHidden();
  return hstack({std::move(sparkle), std::move(content)}, 10, VAlign::top)
      .padding({10, 12, 10, 12})
      .background(roundedRect(radius, PhoneColour::working.withOpacity(0.06)))
      .overlay(shape({Shape::Form::roundedRect, radius},
                     Paint{.stroke = PhoneColour::working.withOpacity(0.15), .lineWidth = 1, .strokeInside = true}));
}

}  // namespace

Node ExplainLine::body() const {
  if (!explain) return vstack({});
  const Explanation::Words& words = explain->words(preferred);
  // The words are captured by value, because the reader's function can run after `body` has
  // returned and this view is gone.
  return environmentReader([words](const Environment& env) {
    bool phone = env.phoneStyled;
    std::vector<Node> lines{
        text(words.what).foreground(phone ? PhoneColour::text : white.withOpacity(0.92)).id("explain-what")};
    if (words.why)
      lines.push_back(
          text(*words.why).foreground(phone ? PhoneColour::secondary : white.withOpacity(0.7)).id("explain-why"));
    Node stack = vstack(std::move(lines), 3, HAlign::leading)
                     .font(systemFont(TextStyle::footnote))
                     .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
                     .padding({2, 0, 0, 0});
    // The identifier goes on after the panel, so "explain" names the outermost node in both looks.
    return phonePanel(std::move(stack), phone).id("explain");
  });
}

}  // namespace VornShared
