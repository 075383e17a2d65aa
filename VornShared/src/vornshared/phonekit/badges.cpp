/*
 * Turns small value structs into view nodes and elapsed seconds into short texts. The icon is
 * layered from the back: logo, then the turning arc while working, then the status mark that
 * `stateOf` picks for the badge. Both time functions settle short spans themselves and pass longer
 * ones to `oneUnit`, which asks ICU for the wording. Nothing is kept between calls.
 */
#include "vornshared/phonekit/badges.h"

#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/logos.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/status.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <memory>

namespace VornShared {

using namespace views;

namespace {

StatusMark::State stateOf(AgentIcon::Badge badge) {
  switch (badge) {
    case AgentIcon::Badge::needsYou:
      return StatusMark::State::needsYou();
    case AgentIcon::Badge::done:
      return StatusMark::State::done();
    case AgentIcon::Badge::failed:
      return StatusMark::State::failed();
  }
  // A value that matches no case is drawn as idle.
  return StatusMark::State::idle();
}

// The largest whole unit among days, hours and minutes, abbreviated as the
// locale's duration formatter writes it; the empty text when it can't.
std::string oneUnit(std::int64_t seconds) {
  // ICU calls do nothing once `status` holds a failure, so one variable is passed along and
  // checked before a result is used.
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(icu::Locale(Formats::locale().c_str()), UMEASFMT_WIDTH_NARROW, status);
  if (U_FAILURE(status)) return {};
  std::unique_ptr<icu::MeasureUnit> unit;
  std::int64_t count = 0;
  // Division drops the remainder, so the text rounds down: 7,300 s gives 7300 / 3600 = 2 hours.
  // Callers pass 60 or more, which keeps the count at 1 or above.
  if (seconds >= 86400) {
    unit.reset(icu::MeasureUnit::createDay(status));
    count = seconds / 86400;
  } else if (seconds >= 3600) {
    unit.reset(icu::MeasureUnit::createHour(status));
    count = seconds / 3600;
  } else {
    unit.reset(icu::MeasureUnit::createMinute(status));
    count = seconds / 60;
  }
  if (U_FAILURE(status) || !unit) return {};
  // `Measure` takes ownership of the unit, hence `release()`; keeping it in `unit` as well would
  // delete it twice.
  icu::Measure measure(icu::Formattable(static_cast<int64_t>(count)), unit.release(), status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  icu::FieldPosition position;
  format.formatMeasures(&measure, 1, out, position, status);
  if (U_FAILURE(status)) return {};
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace

Node AgentIcon::body() const {
  Node fallback =
      views::symbol(symbol(kind)).font(systemFont(0.36 * size, Weight::medium)).foreground(PhoneColour::text);
  // Sizes follow `size`: at 40 the logo gets 32 and the fallback symbol a 14.4-point font.
  Node face = AgentLogoView{kind, 0.8 * size, 0, std::nullopt, std::move(fallback)}
                  .body()
                  .frame({.width = size, .height = size})
                  .background(circle({.fill = PhoneColour::control}));
  if (working) face = Node(std::move(face).overlay(TurningArc{2.5}.body()));
  std::vector<Node> layers{std::move(face)};
  if (badge) {
    // The padding of 2 lets the background colour show as a ring, parting the mark from the icon
    // beneath it.
    Node mark =
        StatusMark{stateOf(*badge), 0.4 * size}.body().padding(2).background(circle({.fill = PhoneColour::background}));
    mark.offset = {3, 3};
    layers.push_back(std::move(mark));
  }
  return zstack(std::move(layers), {HAlign::trailing, VAlign::bottom}).accessibilityHidden();
}

Node NeedsYouBadge::body() const {
  if (iconOnly)
    return zstack({Ping{PhoneColour::needsYou, 9}.body()})
        .frame({.width = 18, .height = 18})
        .accessibilityLabel(L("Needs you"));
  return ToneChip{L("Needs you"), PhoneColour::needsYou, true}.body();
}

Node FaceIDFootnote::body() const {
  return PhoneFootnote{L("Face ID before anything that changes something"), "faceid", true, PhoneColour::secondary}
      .body()
      .id("face-id-footnote");
}

std::string PhoneTime::ago(std::int64_t seconds) {
  // Negative spans also fail this test and read as now.
  if (seconds > 59) return oneUnit(seconds);
  return L("now");
}

std::string PhoneTime::clock(std::int64_t seconds) {
  // Clamping comes first because `/` and `%` keep the sign: -5 would otherwise print as 0:-5. 75
  // gives 1:15, and 3,599 gives 59:59, the last value before whole units take over.
  seconds = std::max<std::int64_t>(seconds, 0);
  if (seconds > 3599) return oneUnit(seconds);
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

}  // namespace VornShared
