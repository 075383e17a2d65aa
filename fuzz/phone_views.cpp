// The phone views' readers of texts they are handed: a path text as KitPath
// reads it (fitted into a rectangle and written as SVG), any text laid out
// in a narrow box with a line limit, measured with fixed advances, and an
// agent's styled text (runs split at "|", every other one a link to the
// next run's text) filtered to web links, wrapped, cut in the middle and
// written as SVG; a code's digit slots rolling in, and a notification and
// a group header showing the text; and a text that reads as a "question"
// message drawn as its question card, every control tapped and every field
// typed into, in each state of an answer's progress.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vornshared/illustrations/notifications.h"
#include "vornshared/phonekit/brand.h"
#include "vornshared/phonekit/links.h"
#include "vornshared/phonekit/question_card.h"
#include "vornshared/phonekit/segmented.h"
#include "vornshared/phonekit/settings.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/views/views.h"

namespace {

// Every control and field of the card, in tree order.
void controlsOf(const VornShared::views::Laid& laid, std::vector<std::string>& taps, std::vector<std::string>& fields) {
  if (laid.node->onTap && !laid.node->identifier.empty()) taps.push_back(laid.node->identifier);
  if (laid.node->onText && !laid.node->identifier.empty()) fields.push_back(laid.node->identifier);
  for (const auto& child : laid.children) controlsOf(child, taps, fields);
}

void drawCard(const VornShared::QuestionOffer& offer, const std::string& text, size_t size) {
  using namespace VornShared;
  using Result = RelayStatus::Outcome::Result;
  std::vector<std::int64_t> ticked;
  for (const auto& choice : offer.choices) ticked.push_back(choice.key);
  ticked.push_back(static_cast<std::int64_t>(size));
  for (int round = 0; round < 4; ++round) {
    std::optional<RelayStatus::Outcome> outcome;
    if (round == 2) outcome = RelayStatus::Outcome{offer.questionId, Result::refused, text};
    if (round == 3) outcome = RelayStatus::Outcome{offer.questionId, Result::sent, text};
    std::optional<QuestionCardView::Busy> busy;
    if (round == 1) busy = QuestionCardView::Busy::sending;
    QuestionCardView card(
        offer, outcome, busy, round == 1 ? std::optional<std::string>(text) : std::nullopt, round % 2 == 0, true,
        round == 0 ? ticked : std::vector<std::int64_t>{}, {{static_cast<std::int64_t>(size), text}},
        [](const QuestionOffer::Option&) {}, [](const PhonePick&) {});
    views::Environment env = views::Harness::testEnvironment();
    env.phoneStyled = round != 1;
    views::Harness screen([&] { return card.body(); }, env);
    std::vector<std::string> taps, fields;
    controlsOf(screen.screen(), taps, fields);
    for (const auto& id : fields) screen.type(id, text + "\n");
    for (const auto& id : taps) screen.tap(id);
    (void)screen.svg();
    (void)screen.spoken();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace VornShared::views;
  VornShared::KitPath path{text};
  (void)path.path({3, 4, 50, 20});
  Node node = vstack({path.shape({.fill = black}).frame({.width = 40, .height = 40}),
                      text.empty() ? spacer() : VornShared::views::text(text)});
  node.children.back().environment.lineLimit = LineLimit{static_cast<int>(size % 4), false};
  FixedMetrics metrics;
  Laid laid = layout(node, {}, metrics, {static_cast<double>(size % 97), std::nullopt});
  (void)svg(displayList(laid), laid.frame.size(), 0xFFFFFF);
  (void)spokenList(laid);

  StyledText runs;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '|') {
      runs.push_back({text.substr(start, i - start)});
      if (runs.size() % 2 == 0) runs[runs.size() - 2].link = runs.back().text;
      start = i + 1;
    }
  for (bool middle : {false, true}) {
    Node styled = VornShared::agentLinks(styledText(VornShared::AgentLinks::webOnly(runs)));
    styled.environment.lineLimit = LineLimit{static_cast<int>(size % 3), false, middle};
    styled.environment.centredLines = middle;
    Laid lines = layout(styled, {}, metrics, {static_cast<double>(size % 61), std::nullopt});
    (void)svg(displayList(lines), lines.frame.size(), std::nullopt);
  }

  Environment moving;
  moving.seconds = static_cast<double>(size % 50) / 10;
  auto rollIn = std::make_shared<VornShared::DigitSlots::RollIn>();
  Node pictures = vstack({VornShared::DigitSlots{text, rollIn}.body(),
                          VornShared::NotificationStack{{{text, text, black}, {text, "checkmark", black}}}.body(),
                          VornShared::PhoneGroup{text, static_cast<long long>(size), text, text, std::nullopt,
                                                 VornShared::views::text(text)}
                              .body()});
  Laid drawn = layout(pictures, moving, metrics, {static_cast<double>(size % 400), std::nullopt});
  (void)svg(displayList(drawn), drawn.frame.size(), std::nullopt);
  (void)spokenList(drawn);

  if (auto message = VornShared::RelayMessage::from(text))
    if (const auto* offer = std::get_if<VornShared::QuestionOffer>(&message->body)) drawCard(*offer, text, size);
  return 0;
}
