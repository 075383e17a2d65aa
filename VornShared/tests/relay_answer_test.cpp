/*
 * Sets out the rules for text answered from a phone, the forms a pick can take, and how a status
 * message is read, compared and written. Tidying and judging text belong together: tidy turns tabs
 * and line breaks into spaces, which the check would otherwise refuse as control characters. The
 * status tests append different tails to an unclosed JSON head, so each tail has to supply the
 * closing brace.
 */
#include "vornshared/relay/relay_message.h"

#include <gtest/gtest.h>

using namespace VornShared;

// A carriage return followed by a line feed is one break and gives one space; the reverse order is
// two breaks and gives two. So "\r\r\n" also gives two: a lone return, then a pair. Existing
// spaces are neither merged nor trimmed, and vertical tab and form feed pass through unchanged.
TEST(PhoneText, TidyTurnsBreaksIntoSpaces) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"a\r\nb", "a b"},
      {"a\n\rb", "a  b"},
      {"a\r\r\nb", "a  b"},
      {"\n", " "},
      {"a  b", "a  b"},
      {"\ta\t", " a "},
      {"x\u2028y\u2029z", "x y z"},
      {"\v\f", "\v\f"},
      {" trim me ", " trim me "},
      {"é👨‍👩‍👧", "é👨‍👩‍👧"},
  };
  for (const auto& c : cases) EXPECT_EQ(PhoneText::tidy(c.text), c.want) << c.text;
}

// Control characters are looked for first: 600 letters and an escape give control, not tooLong,
// and a lone tab gives control, not empty. Text made only of spaces is empty, including the
// no-break and ideographic ones. Trailing spaces count towards the length, so "a" and 500 spaces
// make 501.
TEST(PhoneText, ProblemsInTheirOrder) {
  using P = PhoneText::Problem;
  const std::string family = "👨‍👩‍👧";
  // Length is counted in characters as a reader sees them. Each family is several code points
  // joined into one, so 500 of them fit in spite of their 9000 bytes, and the flag is number 501.
  std::string familyRun;
  for (int i = 0; i < 500; ++i) familyRun += family;
  struct Case {
    std::string text;
    std::optional<P> want;
  } cases[] = {
      {"", P::empty},
      {"   ", P::empty},
      {"\u00a0\u3000", P::empty},
      {"\t", P::control},
      {"a\x1b", P::control},
      {"a\u2028b", P::control},
      {"a\u2029", P::control},
      {"a\u0085", P::control},
      {std::string(600, 'a') + "\x1b", P::control},
      {std::string(500, 'a'), std::nullopt},
      {std::string(501, 'a'), P::tooLong},
      {"a" + std::string(500, ' '), P::tooLong},
      {familyRun, std::nullopt},
      {familyRun + "🇫🇷", P::tooLong},
      {"use the blue one", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PhoneText::problem(c.text), c.want) << c.text.substr(0, 20);
  // Tidying first turns the tab into a space, which changes the verdict from control to empty.
  EXPECT_EQ(PhoneText::problem(PhoneText::tidy("\t")), P::empty);
}

TEST(PhoneText, Sentences) {
  EXPECT_EQ(PhoneText::sentence(PhoneText::Problem::empty), "That answer has no words in it. Nothing was sent.");
  // The limit is spelled out in the text, so it has to change together with the 500 tested above.
  EXPECT_EQ(PhoneText::sentence(PhoneText::Problem::tooLong),
            "That answer is longer than 500 characters. Nothing was sent.");
  EXPECT_EQ(PhoneText::sentence(PhoneText::Problem::control),
            "That answer has a character a terminal would take as a key. Nothing was sent.");
}

TEST(PhonePick, MadeFromItsParts) {
  EXPECT_EQ(PhonePick::option(3), (PhonePick{3, std::nullopt, std::nullopt}));
  EXPECT_TRUE(PhonePick::option(3).isOption());
  EXPECT_EQ(PhonePick::typed(2, "hi"), (PhonePick{2, std::nullopt, "hi"}));
  EXPECT_FALSE(PhonePick::typed(2, "hi").isOption());
  // An empty list is still a list: the pick has number 0 and doesn't count as an option. When
  // typed text comes along, its number takes the place of the 0, as with the 4 below.
  auto empty = PhonePick::several({});
  EXPECT_EQ(empty, (PhonePick{0, std::vector<std::int64_t>{}, std::nullopt}));
  EXPECT_FALSE(empty.isOption());
  EXPECT_EQ(PhonePick::several({1, 3}, PhonePick::Typed{4, "other"}),
            (PhonePick{4, std::vector<std::int64_t>{1, 3}, "other"}));
  PhoneAnswer answer{"q", 4, "d", 1, "sig", std::vector<std::int64_t>{1}, "t"};
  EXPECT_EQ(answer.pick(), (PhonePick{4, std::vector<std::int64_t>{1}, "t"}));
}

// Absent means the sender said nothing about agents, while empty means it listed none. The
// difference has to survive reading, comparable() and writing.
TEST(RelayStatus, AbsentAndEmptyListsStayApart) {
  const std::string head = R"({"type":"status","seq":1,"sent_at":1,"counts":{"needs_you":1,"working":2,"finished":3},)"
                           R"("pending":[{"question_id":"q","agent":"Codex"}],"outcomes":[])";
  auto absent = RelayMessage::from(head + "}");
  auto empty = RelayMessage::from(head + R"(,"agents":[]})");
  ASSERT_TRUE(absent && empty);
  const auto& a = std::get<RelayStatus>(absent->body);
  const auto& e = std::get<RelayStatus>(empty->body);
  EXPECT_FALSE(a.agents);
  ASSERT_TRUE(e.agents);
  EXPECT_TRUE(e.agents->empty());
  EXPECT_FALSE(a.comparable().agents);
  EXPECT_EQ(e.comparable().agents, std::vector<RelayStatus::AgentLine>{});
  EXPECT_EQ(absent->json().find("agents"), std::string::npos);
  EXPECT_NE(empty->json().find(R"("agents":[])"), std::string::npos);
  EXPECT_EQ(a.counts, (RelayStatus::Counts{1, 2, 3}));
}

TEST(RelayStatus, ComparableDropsOnlyActivities) {
  RelayStatus::AgentLine line{"Codex",  "codex", "demo", RelayStatus::AgentLine::State::working, "Fixing",
                              "typing", 5,       "Fix",  ConductorMark{"r", "g", 1, 2},          true,
                              "Mac"};
  RelayStatus status{{1, 1, 0},
                     {},
                     {{"q", RelayStatus::Outcome::Result::macOnly, "On the Mac"}},
                     std::vector{line},
                     std::vector<std::string>{"t"},
                     std::nullopt,
                     true,
                     HostStatus{}};
  RelayStatus other = status;
  (*other.agents)[0].activity = "reading";
  // Plain equality sees the changed activity, while the comparable forms match. The lines below
  // then check that clearing the activity is the only change made to the agent line.
  EXPECT_NE(status, other);
  EXPECT_EQ(status.comparable(), other.comparable());
  auto expected = line;
  expected.activity.reset();
  EXPECT_EQ(status.comparable().agents, std::vector{expected});
  RelayMessage message{1, 1, status};
  EXPECT_EQ(RelayMessage::from(message.json()), message);
}

// One unknown result or state, a missing line or a member of the wrong type refuses the whole
// message, not just the entry it sits in.
TEST(RelayStatus, AnUnknownWordFailsTheWholeStatus) {
  const std::string head = R"({"type":"status","seq":1,"sent_at":1,"counts":{"needs_you":0,"working":0,"finished":0},)"
                           R"("pending":[],)";
  const char* bad[] = {
      R"("outcomes":[{"question_id":"q","result":"lost","label":"x"}]})",
      R"("outcomes":[],"agents":[{"name":"n","kind":"k","state":"asleep","line":"l"}]})",
      R"("outcomes":[],"agents":[{"name":"n","kind":"k","state":"done"}]})",
      R"("outcomes":[],"host":{"kind":5}})",
      R"("outcomes":{}})",
  };
  for (const char* tail : bad) EXPECT_FALSE(RelayMessage::from(head + tail)) << tail;
  // The host is more lenient inside: hours without a limit doesn't fail the status, although a
  // kind of the wrong type does.
  EXPECT_TRUE(RelayMessage::from(head + R"("outcomes":[],"host":{"kind":"cloud","hours":{"used":2}}})"));
}
