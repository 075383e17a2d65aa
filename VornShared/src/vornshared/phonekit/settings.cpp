/*
 * Builds settings rows and sections, and the slots a numeric code rolls into. DigitSlots extracts
 * the digits once per build, then draws them inside an environment reader that tells RollIn the
 * code and time, asks how many slots have landed and works out each reel's progress. RollIn is the
 * only lasting state, held by shared pointer so that a rebuild given the same one carries on its
 * run.
 */
#include "vornshared/phonekit/settings.h"

#include "vornshared/phonekit/cards.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/words/localized.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace VornShared {

using namespace views;

Node SettingRow::body() const {
  std::vector<Node> lines{phoneFont(text(title), PhoneType::rowTitle).foreground(PhoneColour::text)};
  if (detail && !detail->empty())
    lines.push_back(phoneFont(text(*detail), PhoneType::line).foreground(PhoneColour::secondary));
  Node words = vstack(std::move(lines), PhoneTokens::Size::rowLineGap, HAlign::leading)
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}});
  return phoneRow(
      hstack({IconTile{systemImage, std::nullopt}.body(), std::move(words), trailing}, PhoneTokens::Size::rowGap));
}

Node SettingSection::body() const {
  std::vector<Node> parts;
  if (title) parts.push_back(SectionLabel{*title}.body());
  // The content is the surface's single entry, so dividers between rows are up to the caller.
  parts.push_back(PhoneSurface{{content}}.body());
  if (footer)
    parts.push_back(
        PhoneFootnote{*footer, std::nullopt, false, PhoneColour::secondary}.body().padding(EdgeInsets::horizontal(4)));
  return vstack(std::move(parts), PhoneTokens::Size::labelGap, HAlign::leading);
}

std::vector<int> DigitSlots::digits(const std::string& code) {
  std::vector<int> out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
  int32_t length = static_cast<int32_t>(std::min<std::size_t>(code.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // Moves `i` past a whole character, and past malformed bytes too, for which `c` is negative;
    // the loop therefore always ends.
    U8_NEXT(bytes, i, length, c);
    // Decimal digits of any script count, not just ASCII ones; "12-34" gives 1, 2, 3, 4.
    if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) continue;
    int value = u_charDigitValue(c);
    if (value >= 0 && value <= 9) out.push_back(value);
  }
  return out;
}

void DigitSlots::RollIn::show(const std::string& code, double now) {
  // Drawing calls this again and again with the same code, which must not restart the run.
  if (code_ == code) return;
  // Views come on with their screen, whose clock starts then: the first run
  // starts at 0, a run for a new code at once.
  startedAt_ = code_ ? now : 0;
  code_ = code;
  slots_ = digits(code).size();
}

double DigitSlots::RollIn::landsAt(std::size_t index) const {
  return startedAt_ + 0.3 + Motion::reelStep * static_cast<double>(index);
}

int DigitSlots::RollIn::landed(double now) const {
  if (!code_ || now < landsAt(0)) return 0;
  // The 1 counts the slot landing at the start of a step: begun at 0 with steps of 0.42 s, a time
  // of 1 s gives floor(0.7 / 0.42) + 1 = 2. The minimum is taken before the cast, so a
  // long-running clock cannot overflow the int.
  double steps = std::floor((now - landsAt(0)) / Motion::reelStep) + 1;
  return static_cast<int>(std::min(steps, static_cast<double>(slots_)));
}

namespace {

constexpr double slotHeight = 60;

Node reelRow(int n, double position) {
  Font font = systemFont(30, Weight::semibold);
  font.design = Design::monospaced;
  Node row = text(std::to_string(n % 10))
                 .font(font)
                 .foreground(PhoneColour::text)
                 .frame({.height = slotHeight, .maxWidth = infinity});
  // At position 12.25 row 12 sits at -15 and row 13 at 45, so the two together cover the window of
  // 60.
  row.offset.y = (n - position) * slotHeight;
  return row;
}

// One slot; `rolled` is how far its reel has rolled to its digit, 0 to 1
// (none: not landed).
Node slot(int digit, std::optional<double> rolled) {
  const double radius = 14;
  // The reel runs 0 to 9 twice and stops on the digit's second row; only
  // the two rows in the window are drawn, unseen until the slot lands.
  double position = std::clamp(rolled.value_or(0), 0.0, 1.2) * (digit + 10);
  int first = static_cast<int>(std::floor(position));
  Node reel = zstack({reelRow(first, position), reelRow(first + 1, position)});
  reel.opacity = std::clamp(rolled.value_or(0), 0.0, 1.0);
  std::vector<Node> layers{roundedRect(radius, PhoneColour::background), std::move(reel)};
  Colour border = rolled ? PhoneColour::edge : PhoneColour::hairline;
  return zstack(std::move(layers))
      .clip(radius)
      .overlay(shape({Shape::Form::roundedRect, radius}, {.stroke = border, .lineWidth = 1, .strokeInside = true}))
      .frame({.height = slotHeight, .maxWidth = 48});
}

}  // namespace

Node DigitSlots::body() const {
  std::vector<int> shown = digits(code);
  if (shown.empty()) return vstack({}).accessibilityHidden();
  std::string words = code;
  std::shared_ptr<RollIn> run = rollIn;
  Node row = environmentReader([shown, words, run](const Environment& env) {
    bool moving = env.motionAllowed();
    // Must come before `landed` and `landsAt`, which work from the start time and slot count set
    // here. Without motion the run is left untouched and every slot is drawn as finished.
    if (moving) run->show(words, env.seconds);
    std::size_t count = shown.size();
    std::size_t landed = moving ? static_cast<std::size_t>(run->landed(env.seconds)) : count;
    std::vector<Node> cells;
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<double> rolled;
      if (i < landed) rolled = moving ? Motion::reel.progress(env.seconds - run->landsAt(i)) : 1.0;
      std::vector<Node> cell{slot(shown[i], rolled)};
      // Puts the dash after the first half: six digits split three and three, five split two and
      // three, and a single digit gets none.
      if (i + 1 == count / 2) cell.push_back(capsule(PhoneColour::edge).frame({.width = 8, .height = 2}));
      cells.push_back(hstack(std::move(cell), 8));
    }
    return hstack(std::move(cells), 8);
  });
  return std::move(row).accessibilityLabel(L("Number %@", {code}));
}

}  // namespace VornShared
