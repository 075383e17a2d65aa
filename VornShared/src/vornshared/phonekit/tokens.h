// The raw design values of the phone's views: light and dark colours,
// lengths, corner radii, one opacity, font sizes with two tracking values,
// and the text style each font size scales with. Values only.
#pragma once

#include "vornshared/views/colour.h"

namespace VornShared {

// The platform's text styles, by which dynamic type scales a font size.
enum class TextStyle {
  // The order matters: systemFont in type.cpp uses the value as an index into its table of sizes,
  // from largeTitle at 0 to caption2 at 10. A style added or moved here needs the same change
  // there.
  largeTitle,
  title,
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption,
  caption2
};

struct PhoneTokens {
  // Each pair holds the light value first and the dark one second, as background shows with white
  // and then black.
  struct Colour {
    using C = views::Colour;
    static constexpr C background = C::pair(0xFFFFFF, 0x000000);
    static constexpr C surface = C::pair(0xF2F3F5, 0x17181B);
    static constexpr C divider = C::pair(0xE1E3E7, 0x26282D);
    static constexpr C control = C::pair(0xE4E6EA, 0x222428);
    static constexpr C controlOn = C::pair(0xFFFFFF, 0x2C2E33);
    static constexpr C edge = C::pair(0xC9CBD1, 0x3A3D44);
    static constexpr C text = C::pair(0x000000, 0xFFFFFF);
    static constexpr C secondary = C::pair(0x5F6168, 0xA1A4AB);
    static constexpr C tertiary = C::pair(0x8A8D94, 0x6B6F78);
    // main and onMain are each other's reverse, black under white in light and white under black
    // in dark, so changing one alone costs the contrast between them.
    static constexpr C main = C::pair(0x000000, 0xFFFFFF);
    static constexpr C onMain = C::pair(0xFFFFFF, 0x000000);
    // amber is the same in light and dark, which is why onAmber, drawn over it, is fixed as well.
    static constexpr C amber = C::fixed(0xF2B544);
    static constexpr C onAmber = C::fixed(0x111111);
    // Only the light value differs from amber, darker so that it reads as text on a pale ground;
    // the dark value is amber itself.
    static constexpr C amberText = C::pair(0x8A5A00, 0xF2B544);
    static constexpr C needsYouFill = C::pair(0xFFF6E0, 0x17130A);
    static constexpr C needsYouEdge = C::pair(0xEBCB7A, 0x4A3A12);
    static constexpr C done = C::pair(0x12733A, 0x4ADE80);
    static constexpr C stop = C::pair(0xC62828, 0xFF8A80);
    static constexpr C edited = C::pair(0x1F5FAD, 0x8FC0FF);
    // The two diff text colours share their light values with done and stop, but have paler dark
    // ones.
    static constexpr C diffAddedText = C::pair(0x12733A, 0x8FF0B2);
    static constexpr C diffRemovedText = C::pair(0xC62828, 0xFFB4AD);
  };

  struct Size {
    static constexpr double screenPadding = 20, screenGap = 16, labelGap = 10, rowMinHeight = 64, rowPaddingX = 16,
                            rowPaddingY = 10, rowGap = 12, rowLineGap = 2, logo = 40, logoMark = 24, icon = 18,
                            chevron = 16, check = 22, mainButton = 56, secondaryButton = 48, smallButton = 44,
                            buttonPaddingX = 20, smallButtonPaddingX = 16, buttonGap = 10, iconButton = 44,
                            segment = 40, segmentInset = 4, key = 28, cardPadding = 16, cardGap = 12, codePaddingY = 14,
                            tile = 88, tileMark = 52, brandMark = 30, stopMark = 10, divider = 1, edge = 1,
                            changeWord = 62, heroTile = 56, meter = 6, headlineGap = 8;
  };

  struct Radius {
    // meter is half of Size::meter (3 of 6), so a bar of that height gets fully round ends.
    static constexpr double surface = 22, logo = 12, key = 8, tile = 28, stopMark = 2, heroTile = 18, meter = 3;
  };

  struct Opacity {
    static constexpr double diffTint = 0.14;
  };

  struct Font {
    // phoneTypeFont takes its sizes from phoneTypeSizes in type.h, where they are written out
    // again as numbers, so a new size has to go in both places. The tracking values are read from
    // here. They are lengths, not shares: -0.68 is 2% of 34 and -0.22 is 1% of 22.
    static constexpr double title = 34, detailTitle = 30, question = 22, header = 20, brand = 19, body = 17, lead = 16,
                            button = 17, smallButton = 15, segment = 15, code = 15, line = 14, label = 14,
                            footnote = 13, key = 13, titleTracking = -0.68, questionTracking = -0.22;
  };

  struct Style {
    // A style says how a size grows, not what it is: line is 14 but grows with subheadline, whose
    // own size is 15. The role rowTitle has no entry, as textStyle gives it the one of body.
    static constexpr TextStyle title = TextStyle::largeTitle, detailTitle = TextStyle::title,
                               question = TextStyle::title2, header = TextStyle::title3, brand = TextStyle::title3,
                               body = TextStyle::body, lead = TextStyle::callout, button = TextStyle::body,
                               smallButton = TextStyle::subheadline, segment = TextStyle::subheadline,
                               code = TextStyle::subheadline, line = TextStyle::subheadline,
                               label = TextStyle::subheadline, footnote = TextStyle::footnote,
                               key = TextStyle::footnote;
  };
};

}  // namespace VornShared
