/*
 * Builds question cards from small offers, lays them out in a harness, taps and types by control
 * id, and compares what the callbacks received and what was drawn with the expected result. Shown
 * ties one card to one screen: the screen's builder reads the card's body, so a change to the
 * card's inputs goes through update, which rebuilds. Plain answers arrive in one list, ticks and
 * typed words in another, and calls adds the two. Some tests also pass the resulting picks to
 * MacRoom::check, so the Face ID marks on the card and the signatures the Mac expects are held
 * together. The later tests build single rows, lines and the step track without a card.
 */
#include "vornshared/phonekit/phonekit.h"
#include "views_probe.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/views/views.h"

#include "support/pick_check_cases.h"
#include "support/screen_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace VornShared;
using namespace VornShared::views;
using VornSharedTest::all;
using VornSharedTest::isSymbol;
using VornSharedTest::isText;

namespace {

using Option = QuestionOffer::Option;
using OK = Option::Kind;
using Takes = Option::Takes;
using Result = RelayStatus::Outcome::Result;
using Busy = QuestionCardView::Busy;

// With just a key and a label this gives a plain answer that takes neither ticks nor words; the
// member between kind and takes stays empty in options built here.
Option option(std::int64_t key, std::string label, OK kind = OK::answer, std::optional<Takes> takes = {}) {
  return {key, std::move(label), kind, std::nullopt, takes};
}

// The fixed fields suit most tests, which then overwrite what they need on the returned value,
// such as steps, command, risk or prompt.
QuestionOffer offer(std::vector<Option> choices, bool sideEffects = true,
                    QuestionOffer::Kind kind = QuestionOffer::Kind::dialog) {
  QuestionOffer made;
  // The outcomes handed to the card further down carry this same id.
  made.questionId = "q1";
  made.agent = {"pane-1", "w1", "claude", "shop", std::nullopt};
  made.prompt = "Run the tests?";
  made.choices = std::move(choices);
  made.sideEffects = sideEffects;
  // The phone's rule follows sideEffects: Face ID with them, a plain OK without. A test that
  // changes one of the two afterwards has to set the other itself.
  made.phone = sideEffects ? QuestionOffer::Phone::faceId : QuestionOffer::Phone::ok;
  made.kind = kind;
  made.expiresAt = 1;
  return made;
}

// For these three options the flag also changes the layout the tests meet: with side effects there
// are the buttons answer-1 and answer-2, without them the rows pick-N and a continue button. Key 3
// is an on-Mac row in both.
QuestionOffer yesNo(bool sideEffects = true) {
  return offer({option(1, "Yes"), option(2, "No", OK::decline), option(3, "Always", OK::onMac)}, sideEffects);
}

// The keys skip 2, so the second row is tick-3: control ids and picks carry an option's key, not
// its position. Key 4 gets a text field, and key 5, which takes nothing, becomes a row to answer
// on the Mac.
QuestionOffer ticks() {
  return offer({option(1, "A", OK::onMac, Takes::tick), option(3, "C", OK::onMac, Takes::tick),
                option(4, "Note", OK::onMac, Takes::text), option(5, "Chat", OK::onMac)});
}

// Returns a fresh copy, so a test can go on to set dark or reduceMotion without touching another
// test's look.
views::Environment phoneLook() {
  views::Environment env = Harness::testEnvironment();
  env.phoneStyled = true;
  return env;
}

// A card on a screen with what its callbacks received.
struct Shown {
  // The order of these four members matters, because they are built from top to bottom and
  // destroyed in reverse. The card's callbacks write into the two lists, and the screen's closure
  // reads the card, so the lists come first and the screen last.
  std::vector<Option> answers;
  std::vector<PhonePick> picks;
  QuestionCardView card;
  Harness screen;

  // The callbacks and the screen's closure hold this pointer, so a Shown has to stay where it was
  // built; a copy or a moved one would still report into the old object. The ticked keys are the
  // card's starting ticks.
  explicit Shown(QuestionOffer offer, std::vector<std::int64_t> ticked = {}, views::Environment env = phoneLook())
      : card(
            std::move(offer), std::nullopt, std::nullopt, std::nullopt, true, true, std::move(ticked), {},
            [this](const Option& o) { answers.push_back(o); }, [this](const PhonePick& p) { picks.push_back(p); }),
        screen([this] { return card.body(); }, env) {}

  // Zero means that neither callback ran, and one means that a single answer or pick went out,
  // whichever list it landed in.
  std::size_t calls() const { return answers.size() + picks.size(); }
  // False covers both an unmarked control and a missing one, so a test that expects false should
  // also show that the control exists.
  bool faceId(const std::string& id) const {
    const Laid* found = screen.find(id);
    return found && !all(*found, isSymbol("faceid")).empty();
  }
  // A missing control gives "(none)", while a control without a hint gives an empty string, so
  // comparing with "" also proves that the control is there.
  std::string hint(const std::string& id) const { return screen.find(id) ? screen.find(id)->node->hint : "(none)"; }
  std::string label(const std::string& id) const {
    const Laid* found = screen.find(id);
    return found && found->node->label ? *found->node->label : "(none)";
  }
  bool has(const std::string& id) const { return screen.find(id) != nullptr; }
  // The change comes before the rebuild, so the body drawn next reads the new inputs. Setting a
  // field on the card directly would leave the rebuild to the caller.
  void update(const std::function<void(QuestionCardView&)>& change) {
    change(card);
    screen.rebuild();
  }
};

TEST(QuestionCard, EachShapeOfOfferAnswersOnceThroughItsControls) {
  // The step index 2 equals the number of topics, which puts the card past the last question and
  // into the review. There the choices are buttons named answer-N even though the offer has no
  // side effects.
  QuestionOffer review = offer({option(1, "Submit"), option(2, "Cancel", OK::decline)}, false);
  review.steps = QuestionOffer::Steps{2, {"One", "Two"}, std::vector<std::string>{"a", "b"}};
  // The second option is a plain answer, yet a request draws it as its decline button. The
  // callback still has to hand out the option as offered, with its own label and kind.
  QuestionOffer request =
      offer({option(1, "Send", OK::send), option(2, "Later", OK::answer)}, true, QuestionOffer::Kind::request);
  struct Case {
    std::string name;
    QuestionOffer offer;
    std::vector<std::string> taps;
    // The key of the option expected back; in each case it is one of the offer's choices, so the
    // search below finds it.
    std::int64_t answered;
  };
  const std::vector<Case> cases = {
      {"pair", yesNo(), {"answer-1"}, 1},
      {"pair, deny", yesNo(), {"answer-2"}, 2},
      {"list", yesNo(false), {"pick-1", "continue"}, 1},
      {"review", review, {"answer-2"}, 2},
      {"request, send", request, {"answer-1"}, 1},
      {"request, an answer drawn as decline", request, {"answer-2"}, 2},
      {"undo",
       offer({option(1, "Undo"), option(2, "Keep", OK::decline)}, true, QuestionOffer::Kind::undo),
       {"pick-1", "continue"},
       1},
      {"stop", offer({option(7, "Stop")}, true, QuestionOffer::Kind::stop), {"pick-7", "continue"}, 7},
      {"retry",
       offer({option(1, "Again"), option(2, "No", OK::decline)}, false, QuestionOffer::Kind::retry),
       {"pick-2", "continue"},
       2},
  };
  for (const Case& c : cases) {
    Shown shown(c.offer);
    // A tap reports whether a live control took it, so a missing or disabled control fails here
    // under its own id and not later as a missing answer.
    for (const auto& id : c.taps) EXPECT_TRUE(shown.screen.tap(id)) << c.name << " " << id;
    ASSERT_EQ(shown.answers.size(), 1u) << c.name;
    EXPECT_TRUE(shown.picks.empty()) << c.name;
    auto offered = std::find_if(c.offer.choices.begin(), c.offer.choices.end(),
                                [&](const Option& o) { return o.key == c.answered; });
    // The whole option is compared, so a right key with a changed label or kind would fail too.
    EXPECT_EQ(shown.answers[0], *offered) << c.name;
  }
}

// Follows one card through two submits, which also shows that the ticks stay in place after the
// first.
TEST(QuestionCard, TicksAndATypedPartGoAsOnePick) {
  Shown shown(ticks());
  EXPECT_FALSE(shown.screen.tap("submit"));  // nothing ticked yet
  ASSERT_NE(findText(shown.screen, "Submit · 0 ticked"), nullptr);
  EXPECT_TRUE(shown.screen.tap("tick-3"));
  EXPECT_TRUE(shown.screen.tap("tick-1"));
  // The spoken form joins the key, the label, the state and the traits, here for the row ticked
  // first.
  auto spoken = shown.screen.spoken();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), "3, C, Ticked, button, selected"), spoken.end());
  // The tab becomes a space, the return and line feed together become one space, and the outer
  // spaces stay, which gives "  see the log ". A line break inside the words does not send: the
  // one pick counted below comes from the tap on submit.
  EXPECT_TRUE(shown.screen.type("type-4", "  see\tthe\r\nlog "));
  // The count adds the typed part to the ticked rows: two ticks and one field with words make 3.
  EXPECT_NE(findText(shown.screen, "Submit · 3 ticked"), nullptr);
  EXPECT_EQ(shown.label("submit"), "Submit, 3 ticked");
  EXPECT_TRUE(shown.screen.tap("submit"));
  ASSERT_EQ(shown.picks.size(), 1u);
  // The key is that of the option whose words were typed, and the ticked keys stand in the order
  // they were tapped, 3 before 1.
  EXPECT_EQ(shown.picks[0], (PhonePick{4, std::vector<std::int64_t>{3, 1}, "  see the log "}));
  EXPECT_TRUE(shown.answers.empty());

  // Unticking takes the key out; blank words add nothing.
  EXPECT_TRUE(shown.screen.tap("tick-3"));
  // Had this return key sent anything, the count after the next tap would be three and not two.
  EXPECT_TRUE(shown.screen.type("type-4", " \n"));  // the return key in a field that goes with Submit
  EXPECT_TRUE(shown.screen.tap("submit"));
  ASSERT_EQ(shown.picks.size(), 2u);
  // Without usable words the pick has key 0 and no text, although the field was typed into. Key 1
  // is still ticked from the first round.
  EXPECT_EQ(shown.picks[1], (PhonePick{0, std::vector<std::int64_t>{1}, std::nullopt}));
  EXPECT_EQ(shown.card.state->typing, std::nullopt);
}

TEST(QuestionCard, WordsTheRelayWouldRefuseShowTheirProblemAndGoNowhere) {
  QuestionOffer typed = offer({option(1, "Yes"), option(4, "Other", OK::onMac, Takes::text)}, false);
  struct Case {
    std::string name;
    QuestionOffer offer;
    std::string field, control;
  };
  // The ticks case starts with key 1 ticked, so submit is held back by the bad words and not by
  // having nothing to send.
  for (const Case& c : {Case{"list", typed, "type-4", "send-4"}, Case{"ticks", ticks(), "type-4", "submit"}}) {
    Shown shown(c.offer, c.name == "ticks" ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{});
    // The escape byte 0x1b is a control character. Unlike a tab it is not turned into a space, so
    // the words stay refused.
    EXPECT_TRUE(shown.screen.type(c.field, "ok\x1b[A")) << c.name;
    EXPECT_NE(shown.screen.find("problem-4"), nullptr) << c.name;
    EXPECT_NE(findText(shown.screen, PhoneText::sentence(PhoneText::Problem::control)), nullptr) << c.name;
    EXPECT_FALSE(shown.screen.tap(c.control)) << c.name;
    EXPECT_TRUE(shown.screen.type(c.field, "ok\x1b[A\n")) << c.name;  // nor the return key
    EXPECT_EQ(shown.calls(), 0u) << c.name;
  }

  // A tab is tidied into a space before the rules apply; the return key sends.
  Shown list(typed);
  // An empty field has nothing to send, so its button is off before any typing.
  EXPECT_FALSE(list.screen.tap("send-4"));
  // The newline at the end acts as the return key and is not part of the words, so "run\tit\n"
  // goes out as "run it".
  EXPECT_TRUE(list.screen.type("type-4", "run\tit\n"));
  EXPECT_EQ(list.screen.find("problem-4"), nullptr);
  ASSERT_EQ(list.picks.size(), 1u);
  EXPECT_EQ(list.picks[0], PhonePick::typed(4, "run it"));
  EXPECT_EQ(list.card.state->typing, std::nullopt);

  // The field keeps its first 500 characters.
  EXPECT_TRUE(list.screen.type("type-4", std::string(600, 'e') + "\xCC\x81"));
  // The input ends in a combining accent, two bytes that join the last e, so it is 600 characters
  // in 602 bytes. The cut at 500 leaves plain letters.
  EXPECT_EQ(list.card.state->typed[4], std::string(500, 'e'));
}

TEST(QuestionCard, OnMacRowsCannotBeTapped) {
  for (const QuestionOffer& shape : {yesNo(), yesNo(false), ticks()}) {
    Shown shown(shape);
    // In the tick shape key 3 is a row that can be ticked, so the on-Mac row to try there is key
    // 5.
    const std::string id = shape.takesSeveral() ? "on-mac-5" : "on-mac-3";
    ASSERT_TRUE(shown.has(id));
    EXPECT_FALSE(shown.screen.tap(id));
    const Laid* row = shown.screen.find(id);
    // The row is also pressed by position, which shows that no other control lying over or under
    // it takes the touch.
    Point middle{row->frame.x + row->frame.width / 2, row->frame.y + row->frame.height / 2};
    EXPECT_FALSE(tapAt(shown.screen, middle));
    EXPECT_EQ(shown.calls(), 0u);
  }
  Shown shown(yesNo(false));
  EXPECT_EQ(shown.label("on-mac-3"), "3, Always. Answer on your Mac.");
}

// The controls that answer with one option of the Mac room's cases, and
// whether the Face ID mark stands on them.
TEST(QuestionCard, FaceIdMarksStandWhereTheMacAsksForASignature) {
  // Counts the cases that reached an expectation. Many branches below skip a case, so without this
  // count the test could pass having compared nothing.
  int checked = 0;
  for (const auto& c : VornSharedTest::pickCheckCases()) {
    // An offer for the Mac alone has no answer control on the phone to look at.
    if (c.offer.phone == QuestionOffer::Phone::macOnly) continue;
    Shown shown(c.offer);
    std::string key = std::to_string(c.pick.key);
    // True just for an expected take that is signed. For any other verdict get_if gives null, the
    // test stops at the pointer, and the result is false.
    auto signedTake = [&] {
      const auto* take = std::get_if<PickCheck::take>(&c.expected.value);
      return take && take->signed_;
    };
    if (c.offer.takesSeveral()) {
      if (c.pick.isOption()) continue;  // ticks and typed words only
      // A pick without a list of ticks loops over nothing. The result of the tap is not checked,
      // because the expectation below rests on the offer's side effects and not on which rows were
      // ticked.
      for (std::int64_t k : c.pick.ticked.value_or(std::vector<std::int64_t>{}))
        shown.screen.tap("tick-" + std::to_string(k));
      if (c.pick.text) shown.screen.type("type-" + key, *c.pick.text);
      EXPECT_EQ(shown.faceId("submit"), c.offer.sideEffects) << c.name;
      ++checked;
    } else if (c.pick.text) {
      if (!shown.has("send-" + key)) continue;  // only options that take text have a field
      EXPECT_EQ(shown.faceId("send-" + key), signedTake()) << c.name;
      ++checked;
    } else if (c.pick.isOption() && shown.has("answer-" + key)) {
      // A case that says nothing about a signature counts as one without a mark.
      EXPECT_EQ(shown.faceId("answer-" + key), c.signature.value_or(false)) << c.name;
      EXPECT_EQ(shown.hint("answer-" + key), c.signature.value_or(false) ? "Confirms with Face ID" : "") << c.name;
      ++checked;
    } else if (c.pick.isOption() && shown.screen.tap("pick-" + key)) {
      // The tap in the condition has already picked the row, so continue is looked at with that
      // option chosen; if there is no such row, the case falls through uncounted.
      EXPECT_EQ(shown.faceId("continue"), c.signature.value_or(false)) << c.name;
      ++checked;
    }
  }
  // A floor and not an exact number, so the shared table of cases can grow without a change here.
  EXPECT_GE(checked, 8);
}

TEST(QuestionCard, WhatTheCardHandsOutTheMacTakesSignedWhereTheMarkStood) {
  // Pair mode with a typed option beside the pair, and list mode with an on-Mac one.
  QuestionOffer typed =
      offer({option(1, "Yes"), option(2, "No", OK::decline), option(4, "Other", OK::answer, Takes::text)});
  // Key 4 is an on-Mac option that also takes words, so it has a field and a send button on the
  // phone instead of a row that cannot be tapped.
  QuestionOffer listTyped = offer({option(1, "Yes"), option(4, "Other", OK::onMac, Takes::text)});
  struct Case {
    std::string name;
    QuestionOffer offer;
    std::vector<std::pair<std::string, std::string>> steps;  // a tap, or a field and its words
    std::string marked;                                      // the control that hands the answer out
  };
  QuestionOffer request =
      offer({option(1, "Send", OK::send), option(2, "No", OK::decline)}, true, QuestionOffer::Kind::request);
  const std::vector<Case> cases = {
      {"allow", yesNo(), {}, "answer-1"},
      {"deny", yesNo(), {}, "answer-2"},
      {"list", yesNo(false), {{"pick-1", ""}}, "continue"},
      {"typed", typed, {{"type-4", "hi"}}, "send-4"},
      {"typed on the Mac's option", listTyped, {{"type-4", "hi"}}, "send-4"},
      {"ticks", ticks(), {{"tick-3", ""}, {"type-4", "x"}}, "submit"},
      {"request", request, {}, "answer-1"},
      {"request decline", request, {}, "answer-2"},
  };
  for (const Case& c : cases) {
    Shown shown(c.offer);
    // Empty words mean a tap on the id, other words are typed into it. None of them ends in a
    // newline, so nothing is sent before the marked control is tapped.
    for (const auto& [id, words] : c.steps) words.empty() ? shown.screen.tap(id) : shown.screen.type(id, words);
    // The mark is read before the tap, because the comparison is with what stood on the control
    // when it was pressed.
    bool mark = shown.faceId(c.marked);
    ASSERT_TRUE(shown.screen.tap(c.marked)) << c.name;
    ASSERT_EQ(shown.calls(), 1u) << c.name;
    // A plain answer is turned into a pick by its key, so that both callbacks go through the same
    // check. The assertion above guarantees that one of the two lists holds exactly one entry.
    PhonePick pick = shown.picks.empty() ? PhonePick::option(shown.answers[0].key) : shown.picks[0];
    // The Mac has to accept the pick and also agree on the signature. In a request with side
    // effects, Send carries the mark and must come back as a signed take, while the decline has
    // none and must come back unsigned.
    EXPECT_EQ(MacRoom::check(pick, c.offer), (PickCheck{PickCheck::take{mark}})) << c.name;
  }
}

TEST(QuestionCard, OutcomeLinesAndWhatTheyLeave) {
  struct Case {
    Result result;
    std::string symbol;
    // Whether the answer buttons stay. Of these results only a refusal leaves the question open
    // for another answer.
    bool controls;
  };
  const std::vector<Case> cases = {{Result::sent, "checkmark.circle.fill", false},
                                   {Result::stale, "xmark.octagon", false},
                                   {Result::answered, "xmark.octagon", false},
                                   {Result::refused, "xmark.octagon", true},
                                   {Result::macOnly, "xmark.octagon", false}};
  for (const Case& c : cases) {
    Shown shown(yesNo());
    shown.update([&](QuestionCardView& card) {
      card.outcome = RelayStatus::Outcome{"q1", c.result, "Said by the Mac."};
    });
    const Laid* line = shown.screen.find("outcome");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line->node->label, "Said by the Mac.");  // no translation: as the Mac wrote it
    EXPECT_EQ(all(*line, isSymbol(c.symbol)).size(), 1u);
    EXPECT_EQ(shown.has("answer-1"), c.controls);
    // The words "Needs you" in the header go together with the controls; once the question is
    // closed, the line shrinks to the agent and its project.
    EXPECT_EQ(findText(shown.screen, "Needs you · w1 · shop") != nullptr, c.controls);
    if (!c.controls) {
      EXPECT_NE(findText(shown.screen, "w1 · shop"), nullptr);
    }
    // The outcome is still set here; the flag alone takes the line away.
    shown.update([](QuestionCardView& card) { card.showsOutcome = false; });
    EXPECT_FALSE(shown.has("outcome"));
  }
}

TEST(QuestionCard, TheStepReviewAfterTheLastTopic) {
  QuestionOffer review =
      offer({option(1, "Submit"), option(2, "Cancel", OK::decline), option(3, "Edit", OK::onMac)}, false);
  // Index 3 with three topics means that the last one is done. There are just two answers, "Go"
  // and an empty one, so the third topic has no entry at all and must still get its line.
  review.steps = QuestionOffer::Steps{3, {"Language", "Database", "Hosting"}, std::vector<std::string>{"Go", ""}};
  // Set so that the missing last-said line below shows that the review leaves it out, and not that
  // there was nothing to show.
  review.lastSaid = "Here are your answers.";
  Shown shown(review);
  EXPECT_NE(findText(shown.screen, "Review"), nullptr);
  EXPECT_NE(findText(shown.screen, "Review your answers"), nullptr);
  EXPECT_FALSE(shown.has("last-said"));
  EXPECT_TRUE(shown.has("review"));
  EXPECT_EQ(all(*shown.screen.find("review"), isText("Skipped")).size(), 2u);  // one empty answer, one missing
  EXPECT_NE(findLabel(shown.screen, "Language, Go"), nullptr);
  // The two has checks are needed beside the mark, since faceId is false for a button that does
  // not exist.
  EXPECT_TRUE(shown.faceId("answer-1") == false && shown.has("answer-1") && shown.has("answer-2"));
  EXPECT_EQ(all(*shown.screen.find("answer-1"), isSymbol("paperplane")).size(), 1u);
  EXPECT_TRUE(shown.has("on-mac-3"));
  EXPECT_FALSE(shown.has("answers-sent"));

  // In a review a sent outcome has its own ending: it replaces the heading, the buttons and the
  // usual outcome line, while the list of answers stays to be read.
  shown.update([](QuestionCardView& card) { card.outcome = RelayStatus::Outcome{"q1", Result::sent, "Sent."}; });
  EXPECT_TRUE(shown.has("answers-sent"));
  EXPECT_EQ(findText(shown.screen, "Review your answers"), nullptr);
  EXPECT_FALSE(shown.has("outcome"));
  EXPECT_FALSE(shown.has("answer-1"));
  EXPECT_TRUE(shown.has("review"));

  // The same card goes from sent to stale, so the special ending has to follow the current outcome
  // and not stay once shown.
  shown.update([](QuestionCardView& card) { card.outcome = RelayStatus::Outcome{"q1", Result::stale, "Gone."}; });
  EXPECT_TRUE(shown.has("outcome"));
  EXPECT_FALSE(shown.has("answers-sent"));
}

TEST(QuestionCard, RiskLabelRevealsTheCommandWithOrWithoutMotion) {
  QuestionOffer risky = yesNo();
  // The blank line in the middle counts, which makes three lines and the title "Show all 3 lines".
  risky.command = "npm test\n\nnpm run lint";
  risky.risk = Risk{Risk::Level::risky, "Deletes files.", Risk::Source::model};
  for (bool reduce : {false, true}) {
    views::Environment env = phoneLook();
    env.reduceMotion = reduce;
    Shown shown(risky, {}, env);
    EXPECT_FALSE(shown.has("command-line"));  // the risk label carries the command
    EXPECT_EQ(shown.label("risk-level"), "Risky, raised by Haiku");
    EXPECT_NE(findText(shown.screen, "Show all 3 lines"), nullptr);
    EXPECT_FALSE(shown.has("risk-command"));
    // Read while the command is still hidden, so the animation is in place before the tap that
    // needs it.
    auto animation = animationOf(*shown.screen.find("risk-label"));
    // Reduced motion means no animation at all. The explicit optional gives the two branches a
    // common type, which nullopt and a bare Animation do not have.
    EXPECT_EQ(animation, reduce ? std::nullopt : std::optional<Animation>(Motion::swap));
    EXPECT_TRUE(shown.screen.tap("risk-show-command"));
    EXPECT_TRUE(shown.has("risk-command"));
    EXPECT_EQ(shown.label("risk-command"), "Command: npm test\n\nnpm run lint");
    EXPECT_NE(findText(shown.screen, "Hide command"), nullptr);
    // Showing the command changes just the card's own view and does not count as an answer.
    EXPECT_EQ(shown.calls(), 0u);
  }
  for (const auto& [command, title] : std::vector<std::pair<std::string, std::string>>{
           {"ls", "Show command"}, {"ls\n", "Show command"}, {"a\nb\nc", "Show all 3 lines"}})
    EXPECT_EQ((RiskLabel{Risk{}, command}.controlTitle()), title);
  // Without a risk the label takes no room, even when it was given a command.
  Harness none([] { return RiskLabel{std::nullopt, "ls"}.body(); });
  EXPECT_EQ(none.screen().frame.height, 0);
  // With a risk but an empty command the label has nothing to reveal, so the button is left out.
  Harness noCommand([] { return RiskLabel{Risk{}, ""}.body(); });
  EXPECT_EQ(noCommand.find("risk-show-command"), nullptr);
}

namespace {

// Contrast of two sRGB colours as the accessibility guidance counts it.
double contrast(std::uint32_t a, std::uint32_t b) {
  // Each 8-bit channel is scaled to 0 to 1, made linear and weighted. The weights add up to 1, so
  // white has luminance 1 and black 0.
  auto luminance = [](std::uint32_t c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(((c >> 16) & 0xFF) / 255.0) + 0.7152 * linear(((c >> 8) & 0xFF) / 255.0) +
           0.0722 * linear((c & 0xFF) / 255.0);
  };
  double one = luminance(a), other = luminance(b);
  // Putting the lighter colour on top makes the order of the arguments irrelevant. The 0.05 keeps
  // black from dividing by zero: white on black is 1.05 / 0.05 = 21, and a colour on itself is 1.
  return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// A colour at `opacity` over `ground`.
std::uint32_t over(std::uint32_t colour, double opacity, std::uint32_t ground) {
  std::uint32_t out = 0;
  // Red, green and blue are mixed separately and put back in place. Black at 0.5 over white gives
  // 127.5 a channel, rounded to 128, so 0x808080. The opacity has to lie between 0 and 1, or a
  // channel could spill into its neighbour.
  for (int shift : {16, 8, 0}) {
    double mixed = opacity * ((colour >> shift) & 0xFF) + (1 - opacity) * ((ground >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(std::lround(mixed)) << shift;
  }
  return out;
}

}  // namespace

// What the person allows (the command, the file) and why it is risky read
// clearly in both appearances: each line of them at least 4.5:1 against
// what is drawn under it, on the card's own ground.
TEST(QuestionCard, WhatItAllowsIsLegibleInLightAndDark) {
  QuestionOffer command = yesNo();
  command.command = "rm -rf build";
  command.risk = Risk{Risk::Level::risky, "Deletes files for good.", Risk::Source::rules};
  QuestionOffer file = yesNo();
  file.file = "src/cart/checkout.ts";
  file.risk = Risk{Risk::Level::check, "Changes a file the task didn't name.", Risk::Source::rules};
  // Ids of the groups whose text is measured; text outside them is passed over.
  const std::set<std::string> telling = {"risk-reason", "risk-command", "risk-show-command", "file"};
  for (const auto& shape : {command, file})
    for (bool dark : {false, true}) {
      views::Environment env = phoneLook();
      env.dark = dark;
      Shown shown(shape, {}, env);
      if (shape.command) {
        // The command is hidden at first. Without this tap its text would not be drawn, and the
        // check on seen below would fail.
        ASSERT_TRUE(shown.screen.tap("risk-show-command"));
      }
      std::uint32_t ground = PhoneColour::surface.resolved(dark);
      std::vector<const DisplayItem*> shapes;
      std::vector<std::string> groups;
      std::set<std::string> seen;
      // The shapes list keeps pointers into this one, so it must stay alive and unchanged until
      // the loop is done.
      auto items = displayList(shown.screen.screen());
      for (const auto& item : items) {
        // The open groups form a stack: a group item pushes its id and an end item pops it, so at
        // any text item the stack holds the groups around it.
        if (item.kind == DisplayItem::Kind::group) groups.push_back(item.id);
        if (item.kind == DisplayItem::Kind::end && !groups.empty()) groups.pop_back();
        // Just a fill at full opacity counts as ground; text over a fainter one is measured
        // against the solid colour below that.
        if (item.kind == DisplayItem::Kind::rect && item.paint.fill && item.paint.fillOpacity == 1)
          shapes.push_back(&item);
        if (item.kind != DisplayItem::Kind::text || item.text.empty()) continue;
        // The search runs from the outermost group inwards, so text inside two listed groups is
        // credited to the outer one.
        auto in = std::ranges::find_if(groups, [&](const std::string& id) { return telling.contains(id); });
        if (in == groups.end()) continue;
        seen.insert(*in);
        // Starts at the card's ground, then takes the last solid shape that holds the text's
        // anchor point. Shapes are collected in drawing order, and at this moment the list holds
        // just those drawn before the text, so the last match lies on top.
        std::uint32_t under = ground;
        for (const DisplayItem* s : shapes)
          if (s->rect.x <= item.at.x && item.at.x <= s->rect.x + s->rect.width && s->rect.y <= item.at.y &&
              item.at.y <= s->rect.y + s->rect.height)
            under = *s->paint.fill;
        // Faint text is mixed with its ground first, since that mixture is the colour the eye
        // sees; the bare colour would give too high a contrast.
        EXPECT_GE(contrast(over(item.colour, item.colourOpacity, under), under), 4.5)
            << *in << " \"" << item.text << "\"" << (dark ? " dark" : " light");
      }
      // Guards against an empty pass: if these groups had drawn no text, no contrast would have
      // been measured and the loop would have been content.
      for (const char* shows : {"risk-reason", shape.command ? "risk-command" : "file"})
        EXPECT_TRUE(seen.contains(shows)) << shows << (dark ? " dark" : " light");
    }
}

TEST(QuestionCard, WhileBusyNothingCallsBack) {
  for (Busy busy : {Busy::confirming, Busy::sending}) {
    for (const QuestionOffer& shape :
         {yesNo(), yesNo(false), ticks(), offer({option(1, "Send", OK::send)}, true, QuestionOffer::Kind::request)}) {
      // Key 1 starts ticked, so in the tick shape submit would be live if the card were not busy.
      Shown shown(shape, {1});
      // Does the same for the list shape, where picking a row readies continue. In the other
      // shapes there is no such row and the tap does nothing.
      shown.screen.tap("pick-1");
      shown.update([&](QuestionCardView& card) {
        card.busy = busy;
        card.notSent = "Not sent.";
      });
      // The ids cover several shapes at once. A tap on a control that is not drawn fails just like
      // one on a disabled control, so one list serves them all.
      for (const char* id : {"answer-1", "answer-2", "pick-1", "continue", "tick-1", "submit", "send-4"})
        EXPECT_FALSE(shown.screen.tap(id)) << id;
      EXPECT_FALSE(shown.screen.type("type-4", "hi\n"));
      EXPECT_EQ(shown.calls(), 0u);
      EXPECT_TRUE(shown.has(busy == Busy::confirming ? "confirming" : "sending"));
      // The failure note is set together with busy, but gives way to the progress line.
      EXPECT_FALSE(shown.has("not-sent"));
      EXPECT_EQ(shown.card.busy, busy);  // the card leaves its inputs alone
    }
  }
  // Once the card is not busy the note appears and the buttons work, so the person can try again.
  Shown shown(yesNo());
  shown.update([](QuestionCardView& card) { card.notSent = "The relay is away."; });
  EXPECT_EQ(shown.label("not-sent"), "The relay is away.");
  EXPECT_TRUE(shown.screen.tap("answer-1"));
  // Both states are set at once to show which one wins: an offer for the Mac alone hides the
  // progress line as well as the buttons.
  shown.update([](QuestionCardView& card) {
    card.offer.phone = QuestionOffer::Phone::macOnly;
    card.busy = Busy::sending;
  });
  EXPECT_TRUE(shown.has("mac-only"));
  EXPECT_FALSE(shown.has("sending"));
  EXPECT_FALSE(shown.has("answer-1"));
}

TEST(QuestionCard, BadInputDrawsWithoutCallingBack) {
  // An offer without choices must still lay out, with no control that could answer.
  Shown empty(offer({}, true));
  EXPECT_FALSE(empty.has("continue"));
  EXPECT_FALSE(empty.screen.tap("submit"));
  EXPECT_EQ(empty.calls(), 0u);

  // A key listed twice counts once, unticks at once, and goes once.
  Shown twice(ticks(), {3, 3, 9});
  // Of the keys 3, 3 and 9 just one counts: the second 3 is a repeat, and 9 names no option of
  // this offer.
  EXPECT_NE(findText(twice.screen, "Submit · 1 ticked"), nullptr);
  EXPECT_EQ(twice.calls(), 0u);
  EXPECT_TRUE(twice.screen.tap("submit"));
  ASSERT_EQ(twice.picks.size(), 1u);
  EXPECT_EQ(twice.picks[0].ticked, (std::vector<std::int64_t>{3}));
  // The cleaned pick is one the Mac accepts, signed because the offer has side effects.
  EXPECT_EQ(MacRoom::check(twice.picks[0], ticks()), (PickCheck{PickCheck::take{true}}));
  EXPECT_TRUE(twice.screen.tap("tick-3"));
  // Both copies of 3 go with one tap, or the row would still look ticked. The unknown 9 stays in
  // the state but is not enough to submit.
  EXPECT_EQ(twice.card.state->ticked, (std::vector<std::int64_t>{9}));
  EXPECT_FALSE(twice.screen.tap("submit"));
}

TEST(QuestionCard, RequestButtonsAndAddressee) {
  struct Case {
    std::optional<std::string> prompt;
    std::string title;
  };
  // The addressee is what follows the last " asks ", so "a asks b asks c" gives c. Without those
  // words the whole prompt is used, and without a prompt the word "agent".
  for (const Case& c : {Case{"builder asks reviewer", "Send to reviewer"}, Case{"a asks b asks c", "Send to c"},
                        Case{"Look at this", "Send to Look at this"}, Case{std::nullopt, "Send to agent"}}) {
    // Key 12 shows that the button's id follows the key, and "Maybe" that the second button reads
    // "Decline" whatever the option's own label is.
    QuestionOffer request = offer({option(12, "Send", OK::send), option(2, "Maybe"), option(3, "No", OK::decline)},
                                  false, QuestionOffer::Kind::request);
    request.prompt = c.prompt;
    Shown shown(request);
    EXPECT_NE(findText(shown.screen, c.title), nullptr) << c.title;
    EXPECT_EQ(all(*shown.screen.find("answer-12"), isSymbol("checkmark")).size(), 1u);
    EXPECT_EQ(all(*shown.screen.find("answer-2"), isText("Decline")).size(), 1u);
    EXPECT_EQ(shown.label("answer-2"), "Decline");
    EXPECT_EQ(shown.hint("answer-12"), "");
    EXPECT_NE(shown.screen.find("request-text"), nullptr);
  }
  // With side effects the send button gets the Face ID mark and hint, while declining needs
  // neither.
  QuestionOffer signedRequest =
      offer({option(1, "Send", OK::send), option(2, "No", OK::decline)}, true, QuestionOffer::Kind::request);
  signedRequest.warning = "Claims to be the owner.";
  Shown shown(signedRequest);
  EXPECT_TRUE(shown.faceId("answer-1"));
  EXPECT_EQ(shown.hint("answer-1"), "Confirms with Face ID");
  EXPECT_FALSE(shown.faceId("answer-2"));
  EXPECT_EQ(all(*shown.screen.find("answer-2"), isSymbol("xmark")).size(), 1u);
  EXPECT_TRUE(shown.has("claim-warning"));
}

TEST(QuestionCard, HeaderTitleAndSubtitle) {
  QuestionOffer titled = yesNo();
  titled.agent.title = "Fix the cart";
  titled.agent.project = "w1";
  Shown shown(titled);
  EXPECT_NE(findText(shown.screen, "Fix the cart"), nullptr);
  EXPECT_NE(findText(shown.screen, "Needs you · w1"), nullptr);  // the project equal to the name is dropped
  // Without its frame the card leaves out the header and with it the title.
  shown.update([](QuestionCardView& card) { card.framed = false; });
  EXPECT_EQ(findText(shown.screen, "Fix the cart"), nullptr);
}

TEST(QuestionCard, CommandBoxShowsAPreviewAndTheWholeOnRequest) {
  QuestionOffer long12 = yesNo();
  std::string command;
  // Joins twelve lines with no newline after the last, so that the line count is exactly 12.
  for (int i = 1; i <= 12; ++i) command += "echo " + std::to_string(i) + (i < 12 ? "\n" : "");
  long12.command = command;
  Shown shown(long12);
  EXPECT_TRUE(shown.has("command-line"));
  // The label carries the whole command even while the box shows a preview, so a listener misses
  // nothing.
  EXPECT_EQ(shown.label("command-line"), "Command: " + command);
  // The preview keeps eight lines: 12 - 8 = 4.
  EXPECT_NE(findText(shown.screen, "+4 more lines"), nullptr);
  EXPECT_TRUE(shown.screen.tap("view-details"));
  EXPECT_TRUE(shown.has("command"));
  EXPECT_FALSE(shown.has("command-more"));
  EXPECT_NE(findText(shown.screen, "Hide details"), nullptr);
  EXPECT_EQ(all(*shown.screen.find("view-details"), isSymbol("chevron.up")).size(), 1u);
}

TEST(QuestionCard, StepsTrackAndLabel) {
  QuestionOffer steps = yesNo(false);
  // The index counts from 0 and the text from 1, so 1 reads as "Question 2 of 3".
  steps.steps = QuestionOffer::Steps{1, {"One", "Two", "Three"}, std::nullopt};
  Shown shown(steps);
  EXPECT_NE(findText(shown.screen, "Question 2 of 3"), nullptr);
  StepTrack track{{"One", "Two", "Three"}, 1, false};
  // Steps before the index are done, the one at the index is current, and later ones are neither.
  EXPECT_TRUE(track.done(0) && !track.done(1) && track.current(1) && !track.current(2));
  Harness drawn([&] { return track.body(); }, phoneLook());
  // The finished step shows a checkmark in place of its number, so the digits looked for next are
  // 2 and 3.
  EXPECT_EQ(all(drawn.screen(), isSymbol("checkmark")).size(), 1u);
  EXPECT_NE(findText(drawn, "2"), nullptr);
  EXPECT_NE(findText(drawn, "3"), nullptr);
  steps.steps->topics = {"Only"};
  // The index has to come back to 0 with the shorter list; at 1 it would equal the number of
  // topics, which is how a review is described.
  steps.steps->at = 0;
  Shown single(steps);
  EXPECT_NE(findText(single.screen, "Question 1 of 1"), nullptr);
  EXPECT_EQ(all(single.screen.screen(), isText("Only")).size(), 0u);  // no track for a single topic
}

TEST(ExplainLine, PicksTheWordingByTheFirstDecidingLanguage) {
  // The French wording has no reason, which lets the test tell a missing reason from one borrowed
  // from the English.
  Explanation explain{{"Runs the tests.", "Writes coverage."}, {"Lance les tests.", std::nullopt}, Risk::Source::rules};
  struct Case {
    std::vector<std::string> preferred;
    std::string what;
  };
  // The preferences are tried in order and the region is ignored. German has no wording and is
  // passed over, then en-GB decides before fr-FR is reached. An empty list falls back to English,
  // and upper case "FR" matches too.
  for (const Case& c :
       {Case{{"fr-CA", "en-US"}, "Lance les tests."}, Case{{"de-DE", "en-GB", "fr-FR"}, "Runs the tests."},
        Case{{}, "Runs the tests."}, Case{{"FR", "fr"}, "Lance les tests."}}) {
    Harness line([&] { return ExplainLine{explain, c.preferred}.body(); }, phoneLook());
    EXPECT_EQ(line.find("explain-what")->node->text, c.what);
    EXPECT_EQ(line.find("explain-why") != nullptr, c.what == "Runs the tests.");
    EXPECT_EQ(all(line.screen(), isSymbol("sparkle")).size(), 1u);
  }
  // Without the phone's styling the line has no sparkle.
  Harness plain([&] { return ExplainLine{explain, {}}.body(); });
  EXPECT_TRUE(all(plain.screen(), isSymbol("sparkle")).empty());
  Harness none([] { return ExplainLine{std::nullopt, {"en"}}.body(); });
  EXPECT_EQ(none.screen().frame.height, 0);
}

// The background colours a node's layers fill with, in modifier order.
std::vector<Colour> fills(const Laid& laid) {
  // Layers without a fill are skipped, but a fill at zero opacity is kept, so an empty result and
  // a transparent fill can be told apart.
  std::vector<Colour> out;
  for (const Laid& layer : laid.layers)
    if (layer.node && layer.node->paint.fill) out.push_back(*layer.node->paint.fill);
  return out;
}

TEST(ChoiceRows, HighlightTickAndHeight) {
  Harness plain([] { return ChoiceRow{2, "Other", std::nullopt, false, "rows"}.body(); }, phoneLook());
  EXPECT_GE(plain.screen().frame.height, 48);
  // An unpicked row has no fill layer at all, unlike the check row below, which keeps one at
  // opacity 0.
  EXPECT_TRUE(fills(plain.screen()).empty());
  Harness picked([] { return ChoiceRow{2, "Other", "A note", true, std::nullopt}.body(); }, phoneLook());
  EXPECT_EQ(fills(picked.screen()), (std::vector<Colour>{PhoneColour::text.withOpacity(0.07)}));
  EXPECT_EQ(all(picked.screen(), isSymbol("checkmark")).size(), 1u);  // the badge shows it checked

  for (bool ticked : {false, true}) {
    Harness row([&] { return CheckRow{"Lint", std::nullopt, ticked}.body(); }, phoneLook());
    EXPECT_EQ(fills(row.screen()), (std::vector<Colour>{PhoneColour::text.withOpacity(ticked ? 0.05 : 0)}));
    Harness box([&] { return TickBox{ticked}.body(); }, phoneLook());
    EXPECT_EQ(box.screen().frame.width, 22);
    EXPECT_EQ(all(box.screen(), isSymbol("checkmark")).size(), ticked ? 1u : 0u);
    auto shapes = all(box.screen(), VornSharedTest::isShape(Shape::Form::roundedRect));
    ASSERT_EQ(shapes.size(), 2u);
    // The two shapes come in drawing order: the box's fill first, then its border.
    EXPECT_EQ(shapes[0]->node->paint.fill, ticked ? PhoneColour::action : PhoneColour::background);
    EXPECT_EQ(shapes[1]->node->paint.stroke, ticked ? PhoneColour::action : PhoneColour::edge);
    // The box stays silent, as the row around it already speaks the ticked state.
    EXPECT_TRUE(box.spoken().empty());
  }
}

TEST(QuestionLines, EachLineAsItIsBuilt) {
  Harness line([] { return OptionLine{option(2, "Other"), true, true}.body(); }, phoneLook());
  EXPECT_GE(line.screen().frame.height, 64);
  EXPECT_EQ(all(line.screen(), isSymbol("faceid")).size(), 1u);
  Harness plainLine([] { return OptionLine{option(2, "Other"), false, false}.body(); }, phoneLook());
  EXPECT_TRUE(all(plainLine.screen(), isSymbol("faceid")).empty());

  Harness onMac([] { return AnswerOnMacNote{true}.body(); }, phoneLook());
  Harness notQuestion([] { return AnswerOnMacNote{false}.body(); }, phoneLook());
  // The drawings are compared whole: the flag makes no difference to what is drawn.
  EXPECT_EQ(onMac.svg(), notQuestion.svg());

  Harness confirming([] { return BusyLine{"Confirm with Face ID…", true}.body(); }, phoneLook());
  // One entry means that the line is spoken as a single sentence, without a separate word for its
  // symbol.
  EXPECT_EQ(confirming.spoken(), (std::vector<std::string>{"Confirm with Face ID…"}));
  EXPECT_GE(confirming.screen().frame.height, 48);
  Harness sending([] { return BusyLine{"Sending…", false}.body(); }, phoneLook());
  EXPECT_TRUE(all(sending.screen(), isSymbol("faceid")).empty());

  for (bool compact : {false, true}) {
    Harness outcome([&] { return OutcomeLine{{"q1", Result::stale, "Gone."}, compact}.body(); }, phoneLook());
    EXPECT_EQ(outcome.find("outcome")->node->label, "Gone.");
    EXPECT_EQ(all(outcome.screen(), isSymbol("xmark.octagon")).size(), 1u);
    // A panel stands on a card's ground; a note does not.
    EXPECT_EQ(outcome.svg().find(hex(PhoneColour::card.light)) != std::string::npos, !compact);
  }
  Harness warning([] { return ClaimWarning{"Claims a lot."}.body(); }, phoneLook());
  // The shield is drawn but not spoken; just the warning's words are.
  EXPECT_EQ(warning.spoken(), (std::vector<std::string>{"Claims a lot."}));
  EXPECT_EQ(all(warning.screen(), isSymbol("exclamationmark.shield.fill")).size(), 1u);
}

}  // namespace
