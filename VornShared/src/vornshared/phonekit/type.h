// The sixteen type roles of the phone's texts (size, the text style it
// scales with, default weight, design, tracking), the modifier that sets
// one, a line limit lifted at the accessibility text sizes, and the frame
// of a list row.
#pragma once

#include "vornshared/phonekit/tokens.h"
#include "vornshared/views/node.h"

#include <array>
#include <optional>

namespace VornShared {

enum class PhoneType {
  title,
  detailTitle,
  question,
  header,
  brand,
  body,
  lead,
  button,
  smallButton,
  segment,
  code,
  rowTitle,
  line,
  label,
  footnote,
  key
};

inline constexpr std::array<double, 16> phoneTypeSizes = {34, 30, 22, 20, 19, 17, 16, 17,
                                                          15, 15, 15, 17, 14, 14, 13, 13};
// Tracking of title, detailTitle and question; every later role has none.
inline constexpr std::array<double, 3> phoneTypeTracking = {
    PhoneTokens::Font::titleTracking, PhoneTokens::Font::titleTracking, PhoneTokens::Font::questionTracking};

TextStyle textStyle(PhoneType type);
views::Weight defaultWeight(PhoneType type);
views::Design design(PhoneType type);
double tracking(PhoneType type);

// The font of a role at a text size of 1; the layout scales it by the
// environment's text size.
views::Font phoneTypeFont(PhoneType type, std::optional<views::Weight> weight = std::nullopt);

// The platform's system font of a text style at a text size of 1 (body 17,
// subheadline 15, footnote 13, caption 12, caption-2 11, title-3 20...).
views::Font systemFont(TextStyle style, views::Weight weight = views::Weight::regular,
                       views::Design design = views::Design::standard);
// The system font at a size in points.
views::Font systemFont(double size, views::Weight weight = views::Weight::regular);

views::Node phoneFont(views::Node content, PhoneType type, std::optional<views::Weight> weight = std::nullopt);
views::Node phoneLineLimit(views::Node content, std::optional<int> limit);
views::Node phoneRow(views::Node content);

}  // namespace VornShared
