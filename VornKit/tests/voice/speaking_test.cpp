/*
 * Checks the path from a spoken sentence to a command for an agent. Text is folded for comparison,
 * a wake phrase and an agent's name are taken off the front, and the rest is matched against that
 * agent's open question: a choice, typed text, ticks on a form or a submit. Without a question the
 * words become a message, and without an agent a request. Further tests cover the parts with rules
 * of their own: numbers, go phrases, answers that need a key press, and the vocabulary. English
 * and French phrases share the same tables.
 */
#include "vornkit/voice/speaking.h"

#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Speaking;
using VornKit::VoiceCommand;
using VornShared::Entry;

// An entry named by its title, with its target made from the title.
Entry titled(const std::string& title, Json question = Json()) {
  Json e = question.is_null() ? entry(title) : asking(title, "q1", question);
  // Two entries with the same title would get the same target, so a test that needs to tell them
  // apart must set one itself.
  e["target"] = "t-" + title;
  e["title"] = title;
  return decoded(e);
}

// Two labels begin with Yes, so a bare yes has to settle on key 1 while the longer phrase has to
// reach key 2.
Json yesChoices() { return Json::array({option(1, "Yes"), option(2, "Yes, and don't ask again"), option(3, "No")}); }

// Turns the entry's question into a form that takes several answers. The entry must already have a
// question, since it is dereferenced unchecked.
Entry withForm(Entry e) {
  e.question->ask = VornShared::Ask{.topics = {{"Pick"}}, .at = 0, .severalAnswers = true};
  return e;
}

// Flattens a command into one line of text, so that the tables can hold kind, agent, key and words
// as a plain string. An alternative without a branch here reads as nothing.
std::string said(const VoiceCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        // The alternatives have different members, so the test must be if constexpr: a branch for
        // another type is then discarded and never compiled against this one.
        if constexpr (std::same_as<C, VoiceCommand::answer>)
          return "answer " + c.agent + " " + std::to_string(c.key) + " " + c.label;
        if constexpr (std::same_as<C, VoiceCommand::typed>)
          return "typed " + c.agent + " " + std::to_string(c.key) + " " + c.text;
        if constexpr (std::same_as<C, VoiceCommand::ticks>) {
          std::string keys;
          for (auto k : c.keys) keys += " " + std::to_string(k);
          return "ticks " + c.agent + keys;
        }
        if constexpr (std::same_as<C, VoiceCommand::submit>) return "submit " + c.agent;
        if constexpr (std::same_as<C, VoiceCommand::message>) return "message " + c.agent + " " + c.text;
        if constexpr (std::same_as<C, VoiceCommand::request>) return "request " + c.text;
        if constexpr (std::same_as<C, VoiceCommand::unmatched>) return "unmatched " + c.agent;
        return "nothing";
      },
      command.value);
}

TEST(SpeakingTest, FoldingKeepsLettersNumbersAndTheStraightApostrophe) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Vas-y !", "vas y"},         {"  L\u2019été,  C'est BON  ", "l été c'est bon"},
      {"ÜNÏCODE 42", "ünïcode 42"}, {"he\u0301 vorn", "hé vorn"},  // a decomposed é is the é of the tables
      {"\U0001F44D", ""},           {"", ""},
  };
  // The curly apostrophe becomes a space and the straight one stays, so L’été gives two words and
  // C'est one. Runs of spaces and punctuation shrink to one space, with none left at the ends, and
  // text without letters or numbers folds to nothing.
  for (const auto& c : cases) EXPECT_EQ(Speaking::folded(c.text), c.folded) << c.text;
}

TEST(SpeakingTest, SpelledLengthCountsTheCharactersThatSpellThePhrase) {
  struct Case {
    const char* phrase;
    const char* text;
    std::size_t length;
  } cases[] = {
      {"hey vorn", "Hey   Vorn,: tell", 12},  // the spaces as said, then ",:"
      {"vorn", "Vorn", 4},
      {"léa", "Le\u0301a d'arrêter", 3},  // characters, not code points
      {"claude", "Claudette", 6},         // a prefix spells it, word or not
      {"claude", "Clara said", 10},       // never spelled: the whole text
  };
  // The length says where the phrase stops in the text as spoken, not whether a word ends there:
  // claude takes 6 characters of Claudette. Whole names therefore need a check of their own, which
  // the addressing test covers with the same word.
  for (const auto& c : cases) EXPECT_EQ(Speaking::spelledLength(c.phrase, c.text), c.length) << c.text;
}

// The linking word goes only along with a lead-in: tell Claude to run loses its to, while Claude
// to run keeps it. A lead-in is dropped even when no known name follows, as in tell everyone to
// stop, but a wake phrase with nothing after it stays as the text.
TEST(SpeakingTest, AddressingDropsWakeLeadInAndTheLongestWholeName) {
  std::vector<Entry> entries{titled("Claude"), titled("Léa"), titled("web"), titled("web app"), titled("api")};
  Entry secondApi = titled("api");
  // Both entries answer to api, and the expected target t-api shows that the earlier one in the
  // list wins.
  secondApi.target = "t-api-2";
  entries.push_back(secondApi);
  struct Case {
    const char* text;
    std::optional<std::string> target;
    const char* rest;
  } cases[] = {
      {"Hey Vorn, tell Claude to run the tests", "t-Claude", "run the tests"},
      {"Dis à Léa d'arrêter", "t-Léa", "arrêter"},
      {"Demandez à Claude de lancer les tests", "t-Claude", "lancer les tests"},
      {"Claude to run the tests", "t-Claude", "to run the tests"},
      {"web app deploy", "t-web app", "deploy"},
      {"web deploy", "t-web", "deploy"},
      {"api status", "t-api", "status"},
      {"he\u0301 vorn, claude: stop", "t-Claude", "stop"},
      {"vor n ask Claude, status?", "t-Claude", "status?"},
      {"claudette, hello", std::nullopt, "claudette, hello"},
      {"Hey Vorn, fix the login page", std::nullopt, " fix the login page"},  // untrimmed
      {"Hey Vorn", std::nullopt, "Hey Vorn"},
      {"tell everyone to stop", std::nullopt, " everyone to stop"},
  };
  for (const auto& c : cases) {
    auto [entry, rest] = Speaking::address(c.text, entries);
    // No match gives an empty entry, so the target is read only after a check and compared as an
    // optional.
    EXPECT_EQ(entry ? std::optional(entry->target) : std::nullopt, c.target) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// The focus is an agent's id that stands in when the text names nobody: yes goes to the focused
// asker, but an id that no entry has is ignored and yes becomes a request. A closing question mark
// or full stop is dropped here, unlike in a follow-up.
TEST(SpeakingTest, AFreshUtteranceBecomesTheCommandItAsksFor) {
  Entry idle = titled("Claude");
  Entry asker = titled("asker", yesChoices());
  Json withTyped = yesChoices();
  // A choice of kind typed gives free words a place to go. Make it blue is sent as text under key
  // 4 here, while words that fit no choice of asker end up unmatched.
  withTyped.push_back(option(4, "Type something", "typed"));
  withTyped.push_back(option(5, "Chat about it", "chat"));
  Entry typer = titled("typer", withTyped);
  Entry unsure = titled("unsure", yesChoices());
  // With this confidence the question is not answered by voice: yes goes out as a message instead
  // of picking key 1.
  unsure.question->confidence = VornShared::Confidence::unsure;
  // On a form, and or et separates the answers, each given by label or number. A comma does not,
  // so alpha, beta ticks 1 alone, and a repeated answer is ticked once.
  Entry form = withForm(titled("form", Json::array({option(1, "alpha"), option(2, "beta"), option(3, "gamma")})));
  std::vector<Entry> entries{idle, asker, typer, unsure, form};
  struct Case {
    const char* text;
    std::optional<std::string> focus;
    const char* command;
  } cases[] = {
      {"Hey Vorn, tell Claude to run the tests", std::nullopt, "message yours:t-Claude run the tests"},
      {"Claude, and check the logs?", std::nullopt, "message yours:t-Claude and check the logs"},
      {"Claude.", std::nullopt, "nothing"},
      {"Hey Vorn, fix the login page", std::nullopt, "request fix the login page"},
      {"Hey Vorn", std::nullopt, "request Hey Vorn"},
      {"  ", std::nullopt, "nothing"},
      {"yes", "yours:t-asker", "answer yours:t-asker 1 Yes"},
      {"yes", "yours:gone", "request yes"},
      {"asker yes", std::nullopt, "answer yours:t-asker 1 Yes"},
      {"asker y", std::nullopt, "answer yours:t-asker 1 Yes"},
      {"asker oui", std::nullopt, "answer yours:t-asker 1 Yes"},
      {"asker non", std::nullopt, "answer yours:t-asker 3 No"},
      {"asker the second one", std::nullopt, "answer yours:t-asker 2 Yes, and don't ask again"},
      {"asker deuxième option", std::nullopt, "answer yours:t-asker 2 Yes, and don't ask again"},
      {"asker yes and don't ask again", std::nullopt, "answer yours:t-asker 2 Yes, and don't ask again"},
      {"asker option 7", std::nullopt, "unmatched yours:t-asker"},
      {"asker \U0001F44D", std::nullopt, "unmatched yours:t-asker"},
      {"typer \U0001F44D", std::nullopt, "typed yours:t-typer 4 \U0001F44D"},
      {"typer make it blue", std::nullopt, "typed yours:t-typer 4 make it blue"},
      {"typer three", std::nullopt, "answer yours:t-typer 3 No"},
      {"unsure yes", std::nullopt, "message yours:t-unsure yes"},
      {"form tick alpha and beta et coche gamma", std::nullopt, "ticks yours:t-form 1 2 3"},
      {"form alpha, beta", std::nullopt, "ticks yours:t-form 1"},
      {"form alpha and alpha", std::nullopt, "ticks yours:t-form 1"},
      {"form cochez 2 et trois", std::nullopt, "ticks yours:t-form 2 3"},
      {"form that's all", std::nullopt, "submit yours:t-form"},
      {"form C'est bon !", std::nullopt, "submit yours:t-form"},
      {"form zeta", std::nullopt, "unmatched yours:t-form"},
  };
  for (const auto& c : cases) EXPECT_EQ(said(Speaking::command(c.text, entries, c.focus)), c.command) << c.text;
}

// Another agent's name does not redirect a follow-up: Léa, stop. goes to Claude with the name
// still in it. The agent's own name is taken off the front, and an open question is still
// answered, so asker, no picks key 3.
TEST(SpeakingTest, AFollowUpStaysWithItsAgentAndKeepsItsEndMark) {
  Entry claude = titled("Claude");
  Entry lea = titled("Léa");
  Entry asker = titled("asker", yesChoices());
  std::vector<Entry> entries{claude, lea, asker};
  struct Case {
    const char* text;
    const Entry* to;
    const char* command;
  } cases[] = {
      {"and also check the logs?", &claude, "message yours:t-Claude and also check the logs?"},
      {"Claude, and also check the logs?", &claude, "message yours:t-Claude and also check the logs?"},
      {"Léa, stop.", &claude, "message yours:t-Claude Léa, stop."},
      {"asker, no", &asker, "answer yours:t-asker 3 No"},
      {"?", &claude, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(said(Speaking::followUp(c.text, *c.to, entries)), c.command) << c.text;
}

// The whole phrase must come down to a single number from 1 to 9. Articles and words such as
// option may stand around it, and leading zeros are fine, but 0, 10 and two three give none.
TEST(SpeakingTest, SpokenNumbers) {
  struct Case {
    const char* folded;
    std::optional<std::int64_t> number;
  } cases[] = {
      {"3", 3},
      {"03", 3},
      {"0", std::nullopt},
      {"10", std::nullopt},
      {"the third", 3},
      {"option three", 3},
      {"number one", 1},
      {"one option", 1},
      {"one", 1},
      {"première réponse", 1},
      {"le deux", 2},
      {"la neuvième", 9},
      {"the", std::nullopt},
      {"six", 6},
      {"two three", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Speaking::number(c.folded), c.number) << c.folded;
}

TEST(SpeakingTest, GoPhrasesInEitherLanguage) {
  struct Case {
    const char* text;
    bool go;
  } cases[] = {{"Vas-y !", true},    {"Go ahead.", true}, {"C'est parti", true}, {"OK, go", true},
               {"Démarre-le", true}, {"go on", false},    {"", false},           {"yes", false}};
  // The whole text has to be a go phrase: go on starts with go and is still refused, and yes does
  // not count either.
  for (const auto& c : cases) EXPECT_EQ(Speaking::isGo(c.text), c.go) << c.text;
}

TEST(SpeakingTest, RiskyOrLongAnswersNeedAKeyPress) {
  auto question = [](std::optional<VornShared::Risk::Level> level, std::optional<std::string> command) {
    // The question is moved out into q, which therefore outlives the temporary entry it came from.
    auto q = *titled("q", Json::array({option(1, "Yes"), option(2, "No"), option(3, "Tell it", "typed")})).question;
    // Index 1 is the choice with key 2, the one that says No.
    q.choices[1].declines = true;
    if (level) q.risk = VornShared::Risk{.level = *level};
    q.command = std::move(command);
    return q;
  };
  using Level = VornShared::Risk::Level;
  // Length counts apart from risk: four lines or 300 characters pass, and a fifth line or a 301st
  // character needs the key. Under risk, it takes an existing answer choice that does not decline.
  struct Case {
    std::optional<Level> level;
    std::optional<std::string> command;
    std::int64_t key;
    bool needed;
  } cases[] = {
      {Level::risky, std::nullopt, 1, true},
      {Level::risky, std::nullopt, 2, false},  // declining is always safe
      {Level::risky, std::nullopt, 3, false},  // not an answer choice
      {Level::risky, std::nullopt, 9, false},  // no such choice
      {Level::check, "ls", 1, false},
      {std::nullopt, "a\nb\nc\nd", 1, false},
      {std::nullopt, "a\nb\nc\nd\ne", 1, true},
      {std::nullopt, std::string(300, 'x'), 1, false},
      {std::nullopt, std::string(301, 'x'), 1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Speaking::needsKeyPress(question(c.level, c.command), c.key), c.needed)
        << c.key << " " << c.command.value_or("");
  EXPECT_EQ(Speaking::needsKeyWords, "This one needs a key press.");
}

TEST(SpeakingTest, VocabularyOfNamesFoldersAndFiles) {
  Entry a = titled("My-App");
  a.target = "w1";
  a.project = "myapp";
  a.root = "/work/web_site/";
  Entry b = titled("MyApp");  // the same word as "myapp", ignoring case
  b.target = "x";             // too short
  std::vector<VornShared::TaskRecap> tasks{{.folder = "/tasks/big one two three four five"}, {.folder = "/tasks/api"}};
  // Order matters because the list is cut at a limit. A name with a dash or underscore is followed
  // by its spaced form, and a file by its name without the ending, so main.swift also gives main.
  // The stem of a.b is left out, being a single letter like the target x.
  auto words = Speaking::vocabulary({a, b}, tasks, {"main.swift", "a.b", ".bashrc", "  readme  "});
  EXPECT_EQ(words, (std::vector<std::string>{"w1", "myapp", "web_site", "web site", "My-App", "My App", "api",
                                             "main.swift", "main", "a.b", ".bashrc", "readme"}));

  std::vector<std::string> files;
  for (int i = 0; i < 80; ++i) files.push_back("file-" + std::to_string(i));
  words = Speaking::vocabulary({}, {}, files);
  // An assertion that stops the test, since back() on an empty vector is undefined. Each file
  // gives two words, such as file-0 and file 0, so 100 words end with the second form of file 49.
  ASSERT_EQ(words.size(), Speaking::vocabularyLimit);
  EXPECT_EQ(words.back(), "file 49");
}

}  // namespace
}  // namespace VornKitTest
