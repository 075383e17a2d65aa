/*
 * Turns a type role into a font and sets it on a node. phoneTypeFont joins the role's size,
 * weight, design and tracking, and phoneFont puts the result on the content; systemFont makes
 * fonts without a role. Nothing is scaled here: textStyle only names the style to scale by. Roles
 * and styles serve as table indexes, so the order of both enums must match their tables.
 */
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

TextStyle textStyle(PhoneType type) {
  using S = PhoneTokens::Style;
  // Without a default case, a compiler that warns about switches can point to a role left out.
  switch (type) {
    case PhoneType::title:
      return S::title;
    case PhoneType::detailTitle:
      return S::detailTitle;
    case PhoneType::question:
      return S::question;
    case PhoneType::header:
      return S::header;
    case PhoneType::brand:
      return S::brand;
    case PhoneType::body:
    case PhoneType::rowTitle:
      return S::body;
    case PhoneType::lead:
      return S::lead;
    case PhoneType::button:
      return S::button;
    case PhoneType::smallButton:
      return S::smallButton;
    case PhoneType::segment:
      return S::segment;
    case PhoneType::code:
      return S::code;
    case PhoneType::line:
      return S::line;
    case PhoneType::label:
      return S::label;
    case PhoneType::footnote:
      return S::footnote;
    case PhoneType::key:
      return S::key;
  }
  // Reached only by a value that is none of the named roles.
  return S::body;
}

Weight defaultWeight(PhoneType type) {
  switch (type) {
    case PhoneType::title:
    case PhoneType::detailTitle:
    case PhoneType::question:
    case PhoneType::brand:
    case PhoneType::button:
    case PhoneType::smallButton:
      return Weight::semibold;
    case PhoneType::body:
    case PhoneType::lead:
    case PhoneType::code:
    case PhoneType::line:
    case PhoneType::footnote:
      return Weight::regular;
    case PhoneType::header:
    case PhoneType::segment:
    case PhoneType::rowTitle:
    case PhoneType::label:
    case PhoneType::key:
      return Weight::medium;
  }
  return Weight::regular;
}

Design design(PhoneType type) {
  return type == PhoneType::code || type == PhoneType::key ? Design::monospaced : Design::standard;
}

double tracking(PhoneType type) {
  auto index = static_cast<std::size_t>(type);
  // The table stops after the third role, hence the bound: question (2) gives -0.22, header (3) is
  // past the end and gives 0.
  return index < phoneTypeTracking.size() ? phoneTypeTracking[index] : 0;
}

Font phoneTypeFont(PhoneType type, std::optional<Weight> weight) {
  // This index has no bound check, so a new role needs its own entry in phoneTypeSizes. A weight
  // given by the caller wins over the role's default.
  return {phoneTypeSizes[static_cast<std::size_t>(type)], weight.value_or(defaultWeight(type)), design(type),
          tracking(type)};
}

Font systemFont(TextStyle style, Weight weight, Design design) {
  // In the order of TextStyle: headline (4) is 17, caption2 (10) is 11.
  static constexpr double sizes[] = {34, 28, 22, 20, 17, 17, 16, 15, 13, 12, 11};
  double size = sizes[static_cast<std::size_t>(style)];
  // Headline is semibold by nature, and regular is also the default argument, so regular becomes
  // semibold for it; medium stays medium.
  return {size, style == TextStyle::headline && weight == Weight::regular ? Weight::semibold : weight, design};
}

Font systemFont(double size, Weight weight) { return {size, weight}; }

Node phoneFont(Node content, PhoneType type, std::optional<Weight> weight) {
  return std::move(content).font(phoneTypeFont(type, weight));
}

Node phoneLineLimit(Node content, std::optional<int> limit) {
  content.environment.lineLimit = LineLimit{limit, true};
  return content;
}

Node phoneRow(Node content) {
  // The padding lies inside the frame, so the minimum height of 64 includes 10 above and 10 below
  // and leaves 44 for the content before the row grows.
  return std::move(content)
      .padding(EdgeInsets::horizontal(PhoneTokens::Size::rowPaddingX))
      .padding(EdgeInsets::vertical(PhoneTokens::Size::rowPaddingY))
      .frame({.maxWidth = infinity,
              .minHeight = PhoneTokens::Size::rowMinHeight,
              .alignment = {HAlign::leading, VAlign::center}})
      .hitRectangle();
}

}  // namespace VornShared
