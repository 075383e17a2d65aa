// The finished explanation of a question: which step speaks for it, the
// place phrase and the full stops, in both languages.
#include <gtest/gtest.h>

#include "base/clock/clock.h"
#include "explain_rules/explain_rules.h"
#include "inbox/inbox.h"

namespace {

using explain::Explanation;
using explain::rules::explain_with;
using question::Question;

// A question with a rating and side effects and nothing else. The tests here start from it because
// explain_with gives no explanation without a rating, then fill in the fields they are about.
Question rated() {
  Question q;
  q.risk = risk::Risk{};
  q.side_effects = true;
  return q;
}

TEST(ExplainFrame, NoRatingNoExplanation) {
  Question q = rated();
  // Command, folder and home are all present in this test, so the missing rating alone accounts
  // for the empty result.
  q.risk.reset();
  q.command = "rm -rf build";
  EXPECT_FALSE(explain_with(q, "/Users/me/shop", "/Users/me"));
}

// With no subject, prompt, command or file there is still an explanation, but it carries the
// fallback sentence and no why in either language. An empty result is thus kept apart from
// "nothing to read".
TEST(ExplainFrame, NothingToReadSaysSo) {
  std::optional<Explanation> e = explain_with(rated(), std::nullopt, std::nullopt);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->en.what, "Asks to do something Vorn can’t read.");
  EXPECT_EQ(e->fr.what, "Demande à faire quelque chose qu’Vorn ne peut pas lire.");
  EXPECT_FALSE(e->en.why);
  EXPECT_FALSE(e->fr.why);
  EXPECT_EQ(e->source, explain::Source::rules);
}

// One question and its expected sentences. An unset why_en means that neither language may give a
// reason; the French reason's text isn't compared, just its presence.
struct Case {
  std::optional<std::string> subject, prompt, command, file;
  std::string en, fr;
  std::optional<std::string> why_en;
};

// Shows which field decides the sentence. Case matters in the subject: "Edit file" yields
// "Changes", while "edit file" yields "Creates", as a file without a subject does. The long path
// has 57 characters and keeps its last 38 behind an ellipsis, cut from the front so that the file
// name survives.
TEST(ExplainFrame, StepChoice) {
  const Case cases[] = {
      {{},
       {},
       "npm test",
       {},
       "Runs the project’s tests.",
       "Lance les tests du projet.",
       "Tests check that the code still does what it should."},
      // A blank command counts as none: the file decides.
      {"Edit file",
       {},
       "   \t",
       "src/a.rs",
       "Changes the file src/a.rs.",
       "Modifie le fichier src/a.rs.",
       "The agent edits files to do the work you asked for."},
      {"edit file",
       {},
       {},
       "src/a.rs",
       "Creates the file src/a.rs.",
       "Crée le fichier src/a.rs.",
       "The agent edits files to do the work you asked for."},
      {{},
       {},
       {},
       "/Users/me/a/very/long/path/to/some/deeply/nested/file.txt",
       "Creates the file …ng/path/to/some/deeply/nested/file.txt.",
       "Crée le fichier …ng/path/to/some/deeply/nested/file.txt.",
       "The agent edits files to do the work you asked for."},
      {"Trust this folder?",
       {},
       {},
       {},
       "Lets the agent read and change the files here.",
       "Autorise l’agent à lire et modifier les fichiers ici.",
       "Agents ask once per folder before working in it."},
      {"Update tool",
       {},
       {},
       {},
       "Lets the agent use a tool from outside it.",
       "Autorise l’agent à utiliser un outil extérieur.",
       "Vorn can’t see what the tool does."},
      {{}, "An UPDATE is ready", {}, {}, "Updates the agent.", "Met à jour l’agent.", {}},
      // Full Unicode lower case: the dotted capital I folds too.
      {"Allow",
       "TRUST İt",
       {},
       {},
       "Lets the agent read and change the files here.",
       "Autorise l’agent à lire et modifier les fichiers ici.",
       "Agents ask once per folder before working in it."},
  };
  for (const Case& c : cases) {
    Question q = rated();
    q.subject = c.subject;
    q.prompt = c.prompt;
    q.command = c.command;
    q.file = c.file;
    // Without a folder there is no place phrase, so the sentences compare whole.
    std::optional<Explanation> e = explain_with(q, std::nullopt, std::nullopt);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->en.what, c.en);
    EXPECT_EQ(e->fr.what, c.fr);
    // Both sides are optional: an unset reason equals just another unset one, so a stray empty
    // string would fail here.
    EXPECT_EQ(e->en.why, c.why_en);
    EXPECT_EQ(e->fr.why.has_value(), c.why_en.has_value());
  }
}

// The phrase names the folder's last component, or the home folder when the two paths match. A
// trailing slash on either path makes no difference: "/Users/me" matches "/Users/me/". The root
// has no last component, so it gets no phrase, like an unset folder. A byte that isn't UTF-8 comes
// out as U+FFFD, which keeps the sentence valid text.
TEST(ExplainFrame, PlacePhrase) {
  struct Place {
    std::optional<std::string> folder, home;
    std::string en, fr;
  };
  const Place places[] = {
      {"/Users/me", "/Users/me/", "Runs the project’s tests (in your home folder).",
       "Lance les tests du projet (dans votre dossier personnel)."},
      {"/Users/me/shop", "/Users/me", "Runs the project’s tests (in shop).", "Lance les tests du projet (dans shop)."},
      {"/Users/me/shop/", std::nullopt, "Runs the project’s tests (in shop).",
       "Lance les tests du projet (dans shop)."},
      {"/", "/Users/me", "Runs the project’s tests.", "Lance les tests du projet."},
      {std::nullopt, "/Users/me", "Runs the project’s tests.", "Lance les tests du projet."},
      {std::string("/tmp/caf\xff"), std::nullopt, "Runs the project’s tests (in caf\uFFFD).",
       "Lance les tests du projet (dans caf\uFFFD)."},
  };
  for (const Place& p : places) {
    Question q = rated();
    q.command = "npm test";
    std::optional<Explanation> e = explain_with(q, p.folder, p.home);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->en.what, p.en) << p.folder.value_or("none");
    EXPECT_EQ(e->fr.what, p.fr);
    // The place goes into the what, before its full stop, and leaves the why as it was.
    EXPECT_EQ(e->en.why, "Tests check that the code still does what it should.");
  }
}

// Only the first character changes, and it is a character, not a byte: "É" takes two bytes in
// UTF-8. The result can also be longer than the input, as "İ" has two bytes and its lower case
// three, so folding in place would not do.
TEST(ExplainFrame, LowerFirst) {
  EXPECT_EQ(explain::rules::lower_first(""), "");
  EXPECT_EQ(explain::rules::lower_first("Deletes build"), "deletes build");
  EXPECT_EQ(explain::rules::lower_first("Écrit"), "écrit");
  // One capital may fold to two characters.
  EXPECT_EQ(explain::rules::lower_first("İx"), "i\u0307x");
}

}  // namespace

namespace {

// The inbox's standard rules explain a question in the agent's folder.
TEST(ExplainFrame, InboxStandardRulesExplain) {
  clocks::Manual clock;
  inbox::Inbox in(clock, inbox::Rules::standard());
  // Turned on before the upsert, since the entry is read straight after it with no further call.
  in.set_explaining(true);
  Question q = rated();
  q.command = "npm test";
  in.upsert(panex::Origin::Yours, panex::Agent{.name = "ada", .pane_id = "%1", .agent = "claude", .cwd = "/src/shop"},
            q);
  // The pointer and both optionals are checked in this order because the lines below dereference
  // all three.
  const inbox::Entry* entry = in.find("ada");
  ASSERT_TRUE(entry && entry->question && entry->question->explain);
  // "shop" comes from the agent's cwd, "/src/shop"; the question itself names no folder.
  EXPECT_EQ(entry->question->explain->en.what, "Runs the project’s tests (in shop).");
  EXPECT_EQ(entry->question->explain->fr.what, "Lance les tests du projet (dans shop).");
}

}  // namespace
