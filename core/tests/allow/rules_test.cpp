// The allowance key, the plain Yes, and which questions may be allowed,
// are covered, or only read.
#include <gtest/gtest.h>

#include <functional>

#include "allow/allow.h"
#include "support/inbox_fixture.h"

namespace {

using inbox_fixture::asking;
using inbox_fixture::rated;
using panex::Origin;
using question::Question;
using risk::RiskLevel;

// The fixture's question with a low rating added, since a question without a rating can't be
// allowed. Tests start from this acceptable question and spoil one thing at a time.
Question rated_question(std::string command = "npm test") {
  Question q = asking(std::move(command));
  q.risk = rated(RiskLevel::low);
  return q;
}

TEST(AllowKey, WhatAQuestionAsksFor) {
  // Each row changes a fresh question and gives the key it should yield, the kind of that key and
  // the words shown for it. A command wins over a file, and a question with neither is keyed as a
  // tool by its prompt and detail.
  struct Case {
    const char* name;
    std::function<void(Question&)> change;
    allow::Asks asks;
    allow::What what;
    const char* words;
  } cases[] = {
      {"command, trimmed", [](Question& q) { q.command = "  npm test \n"; }, allow::Command{"npm test"},
       allow::What::command, "npm test"},
      {"blank command: the file",
       [](Question& q) {
         // A command of only blanks counts as no command, so the key falls through to the file,
         // which is trimmed like a command.
         q.command = " \t";
         q.file = " src/a.rs ";
       },
       allow::File{"src/a.rs"}, allow::What::file, "src/a.rs"},
      {"tool: the prompt",
       [](Question& q) {
         // Both prompt and detail go into the key, but only the prompt is used as the words.
         q.command.reset();
         q.detail = "fetch example.com";
       },
       allow::Tool{"Do you want to proceed?", "fetch example.com"}, allow::What::tool, "Do you want to proceed?"},
      {"tool: the detail",
       [](Question& q) {
         q.command.reset();
         q.prompt.reset();
         q.detail = "fetch example.com";
       },
       allow::Tool{std::nullopt, "fetch example.com"}, allow::What::tool, "fetch example.com"},
      {"tool: the subject",
       [](Question& q) {
         // The subject isn't part of the tool key itself. It is kept beside it in the same record,
         // and the words fall back to it when prompt and detail are both missing.
         q.command.reset();
         q.prompt.reset();
       },
       allow::Tool{}, allow::What::tool, "Bash command"},
      {"tool: nothing",
       [](Question& q) {
         // With nothing left to name the request, the words are an empty string.
         q.command.reset();
         q.prompt.reset();
         q.subject.reset();
       },
       allow::Tool{}, allow::What::tool, ""},
  };
  for (const auto& c : cases) {
    Question q = asking();
    c.change(q);
    const allow::Same same = allow::Same::of(q, "/src/app");
    EXPECT_EQ(same.asks, c.asks) << c.name;
    // The subject is carried over unchanged, and the folder is the one passed in, not something
    // read from the question.
    EXPECT_EQ(same.subject, q.subject) << c.name;
    EXPECT_EQ(same.cwd, "/src/app") << c.name;
    EXPECT_EQ(allow::what_of(same), c.what) << c.name;
    EXPECT_EQ(same.words(), c.words) << c.name;
  }
}

TEST(AllowKey, EqualKeys) {
  const allow::Same base = allow::Same::of(asking("npm test"), "/src/app");
  // Two keys are equal only if the request, the subject and the folder all match. Spaces around a
  // command are trimmed before comparing, and a missing folder doesn't act as a wildcard.
  struct Case {
    const char* name;
    allow::Same other;
    bool equal;
  } cases[] = {
      {"extra spaces", allow::Same::of(asking("  npm test  "), "/src/app"), true},
      {"another folder", allow::Same::of(asking("npm test"), "/src/other"), false},
      {"no folder", allow::Same::of(asking("npm test"), std::nullopt), false},
      {"another subject",
       [] {
         Question q = asking("npm test");
         q.subject = "Run tests";
         return allow::Same::of(q, "/src/app");
       }(),
       false},
      {"a file of the same text",
       [] {
         // The text is the same as the base command, but an empty command makes this a file key.
         // The kind counts as well as the text, so allowing a command never covers a file of that
         // name.
         Question q = asking("");
         q.file = "npm test";
         return allow::Same::of(q, "/src/app");
       }(),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.name;
}

TEST(AllowTests, PlainYes) {
  using question::Choice;
  using question::ChoiceKind;
  // The expected key belongs to the first choice in list order that is a plain yes, whatever its
  // number. In the first row "No" is passed over, " Allow " matches once trimmed and gives 4, and
  // "Yes" with key 1 is never reached. Labels must match whole and in case, so "Yes please" and
  // "yes" don't count, nor does a choice that is lasting, declining or typed.
  struct Case {
    const char* name;
    std::vector<Choice> choices;
    std::optional<std::uint8_t> key;
  } cases[] = {
      {"first plain answer",
       {{.label = "No", .key = 3, .declines = true}, {.label = " Allow ", .key = 4}, {.label = "Yes", .key = 1}},
       4},
      {"allow once", {{.label = "Allow once", .key = 2}}, 2},
      {"yes, proceed", {{.label = "Yes, proceed", .key = 5}}, 5},
      {"lasting", {{.label = "Yes", .key = 1, .lasting = true}}, std::nullopt},
      {"declining", {{.label = "Allow", .key = 1, .declines = true}}, std::nullopt},
      {"typed", {{.label = "Yes", .key = 1, .kind = ChoiceKind::typed}}, std::nullopt},
      {"other words", {{.label = "Yes please", .key = 1}, {.label = "yes", .key = 2}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Question q = asking();
    q.choices = c.choices;
    EXPECT_EQ(allow::once_yes(q), c.key) << c.name;
  }
}

TEST(AllowTests, WhoMayBeAllowed) {
  // Rows with two grounds for refusal fix the order of the checks. A form from elsewhere is
  // refused as elsewhere, not as a form, and an unsure question that is also risky is refused as
  // unsure.
  struct Case {
    const char* name;
    std::function<void(Question&)> change;
    Origin origin;
    std::optional<allow::Refusal> refusal;
  } cases[] = {
      {"plain request", [](Question&) {}, Origin::Yours, std::nullopt},
      {"own terminals", [](Question& q) { q.risk = rated(RiskLevel::check); }, Origin::Vorn, std::nullopt},
      {"elsewhere first", [](Question& q) { q.ask = question::Ask{}; }, Origin::Elsewhere, allow::Refusal::elsewhere},
      {"form", [](Question& q) { q.ask = question::Ask{}; }, Origin::Yours, allow::Refusal::not_a_request},
      {"no action", [](Question& q) { q.side_effects = false; }, Origin::Yours, allow::Refusal::not_a_request},
      {"no rating", [](Question& q) { q.risk.reset(); }, Origin::Yours, allow::Refusal::not_a_request},
      {"unsure before risky",
       [](Question& q) {
         // Both faults are set on purpose: reporting the risk first would fail this row.
         q.confidence = question::Confidence::unsure;
         q.risk = rated(RiskLevel::risky);
       },
       Origin::Yours, allow::Refusal::unsure},
      {"risky", [](Question& q) { q.risk = rated(RiskLevel::risky); }, Origin::Yours, allow::Refusal::risky},
      {"no plain yes", [](Question& q) { q.choices.erase(q.choices.begin()); }, Origin::Yours,
       allow::Refusal::no_plain_yes},
  };
  for (const auto& c : cases) {
    Question q = rated_question();
    c.change(q);
    const auto allowed = allow::allowable(q, c.origin);
    if (c.refusal) {
      EXPECT_EQ(allowed.error(), *c.refusal) << c.name;
    } else {
      // An allowed question yields the key to press, here 1 for the fixture's plain yes, which is
      // its first choice.
      EXPECT_EQ(allowed.value(), 1) << c.name;
    }
  }
  EXPECT_EQ(allow::word(allow::Refusal::no_plain_yes), "no_plain_yes");
}

// Only a request that names what it does can be told from the next one
// asked under the same prompt.
TEST(AllowTests, APromptAloneNamesNothingToAllow) {
  struct Case {
    const char* name;
    // Each change strips or replaces what names the request. A command, a file, a subject or a
    // detail is enough on its own, and only when all are missing does the prompt stand alone. The
    // blank command row must drop the subject too, or the subject would still name it.
    std::function<void(Question&)> change;
    bool prompt_only;
  } cases[] = {
      {"a command", [](Question&) {}, false},
      {"a file", [](Question& q) { q.command.reset(), q.file = "src/app.js"; }, false},
      {"a tool by its subject", [](Question& q) { q.command.reset(); }, false},
      {"a tool by its detail", [](Question& q) { q.command.reset(), q.subject.reset(), q.detail = "fetch a page"; },
       false},
      {"a blank command and no more", [](Question& q) { q.command = "  ", q.subject.reset(); }, true},
      {"the prompt alone", [](Question& q) { q.command.reset(), q.subject.reset(); }, true},
  };
  for (const auto& c : cases) {
    Question q = rated_question();
    c.change(q);
    EXPECT_EQ(allow::prompt_only(allow::Same::of(q, "/src/app")), c.prompt_only) << c.name;
  }
  EXPECT_EQ(allow::word(allow::Refusal::prompt_only), "prompt_only");
}

TEST(AllowTests, Covering) {
  Question q = rated_question("npm test");
  // A question without an id is never covered, so the fixture's question gets one here and a row
  // below clears it again.
  q.id = "r-q1";
  const std::vector<allow::Allowance> allowances = {
      {.id = "r-a1", .same = allow::Same::of(rated_question("make"), "/src/app")},
      {.id = "r-a2", .same = allow::Same::of(rated_question(" npm test"), "/src/app")},
      {.id = "r-a3", .same = allow::Same::of(rated_question("npm test"), "/src/app")},
  };
  // The first allowance is for another command. The second was made from " npm test" and equals
  // the third once trimmed, so both match and list order decides.
  const auto cover = allow::covering(allowances, q, "/src/app", Origin::Yours);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->allowance->id, "r-a2");  // the first with an equal key
  EXPECT_EQ(cover->key, 1);

  // Each row spoils one thing about a question that was covered above. An equal key isn't enough:
  // the question's present risk, confidence, choices and origin are checked again, so an old
  // allowance doesn't answer a question that has since become risky.
  struct Case {
    const char* name;
    std::function<void(Question&)> change;
    allow::Folder folder;
    Origin origin;
  } misses[] = {
      {"another folder", [](Question&) {}, "/src/other", Origin::Yours},
      {"no id", [](Question& q) { q.id.clear(); }, "/src/app", Origin::Yours},
      {"elsewhere", [](Question&) {}, "/src/app", Origin::Elsewhere},
      {"now risky", [](Question& q) { q.risk = rated(RiskLevel::risky); }, "/src/app", Origin::Yours},
      {"now unsure", [](Question& q) { q.confidence = question::Confidence::unsure; }, "/src/app", Origin::Yours},
      {"no plain yes", [](Question& q) { q.choices[0].lasting = true; }, "/src/app", Origin::Yours},
  };
  for (const auto& c : misses) {
    // Works on a copy, so one row's change doesn't leak into the next.
    Question other = q;
    c.change(other);
    EXPECT_FALSE(allow::covering(allowances, other, c.folder, c.origin)) << c.name;
  }
  EXPECT_FALSE(allow::covering({}, q, "/src/app", Origin::Yours));
}

TEST(AllowTests, OnlyReads) {
  std::vector<std::string> asked;
  // Stands in for the real reading test: it records each command it is asked about with its
  // folder, and calls a command a read if its text contains "cat".
  const allow::ReadTest reads = [&](std::string_view command, const allow::Folder& folder) {
    asked.push_back(std::string(command) + " in " + folder.value_or("?"));
    return command.find("cat") != std::string_view::npos;
  };
  // The rule is stricter than the one for allowances. A question rated check could be allowed
  // above, but here it fails even though its command only reads.
  struct Case {
    const char* name;
    std::function<void(Question&)> change;
    bool only_reads;
  } cases[] = {
      {"a read", [](Question&) {}, true},
      {"a write", [](Question& q) { q.command = "rm notes.txt"; }, false},
      {"blank command", [](Question& q) { q.command = "  "; }, false},
      {"rated check", [](Question& q) { q.risk = rated(RiskLevel::check); }, false},
      {"no rating", [](Question& q) { q.risk.reset(); }, false},
      {"unsure", [](Question& q) { q.confidence = question::Confidence::unsure; }, false},
      {"form", [](Question& q) { q.ask = question::Ask{}; }, false},
      {"no action", [](Question& q) { q.side_effects = false; }, false},
      {"no plain yes", [](Question& q) { q.choices.erase(q.choices.begin()); }, false},
  };
  for (const auto& c : cases) {
    Question q = rated_question("cat notes.txt");
    c.change(q);
    EXPECT_EQ(allow::only_reads(q, "/src/app", reads), c.only_reads) << c.name;
  }
  // Of the nine rows only the first two reach the reading test. The others are turned down on the
  // question alone, before their command is looked at, and this list would grow if that order
  // changed.
  EXPECT_EQ(asked, (std::vector<std::string>{"cat notes.txt in /src/app", "rm notes.txt in /src/app"}));
}

TEST(AllowJson, Records) {
  allow::Allowance a{.id = "r-a1", .what = allow::What::file, .words = "src/a.rs", .used = 2, .since = 100};
  // The JSON library sorts object keys by name, so the dumped text can be compared whole. An
  // allowance not yet dated by a last use leaves that field out instead of writing null, and the
  // key it matches on isn't written either.
  EXPECT_EQ(nlohmann::json(a).dump(), R"({"id":"r-a1","since":100,"used":2,"what":"file","words":"src/a.rs"})");
  a.last_used = 160;
  EXPECT_EQ(nlohmann::json(a)["last_used"], 160);
  // The fourth member is empty here and adds no field to the record.
  EXPECT_EQ(nlohmann::json(allow::Allowed{"r-a1", "src/a.rs", 160, {}}).dump(),
            R"({"allowance":"r-a1","at":160,"words":"src/a.rs"})");
}

}  // namespace
