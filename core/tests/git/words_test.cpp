/*
 * Checks the wording made from a task's request, answer and changed files: commit subjects and
 * bodies, branch names, and pull request titles and bodies. It works on plain strings and needs no
 * repository. The parts lean on each other: a commit body repeats the request when the subject had
 * to cut it, and both kinds of body use the same file lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/words.h"

namespace {

namespace words = commit::words;
using Files = std::vector<std::pair<std::string, std::string>>;

TEST(CommitWords, Subjects) {
  struct Case {
    std::string request, subject;
    bool cut;
  };
  // cut tells whether words were lost, so joining white space or dropping "!!" and the marks
  // around a text doesn't set it. A word too long to keep whole is cut at 72 characters, the
  // raised X and 71 more.
  const Case cases[] = {
      {"fix the login page. Then run the tests", "Fix the login page", true},
      {"Why does the build fail on CI?", "Why does the build fail on CI?", false},
      {"make   the\nheader\tsticky!!", "Make the header sticky", false},
      {"add a settings page that lets people choose their theme colours fonts, and sizes for everything",
       "Add a settings page that lets people choose their theme colours fonts", true},
      {std::string(80, 'x'), "X" + std::string(71, 'x'), true},
      {"élargir la colonne", "Élargir la colonne", false},
      {"**`rename the flag`**", "Rename the flag", false},
      {"  ", "", false},
  };
  for (const auto& c : cases) {
    auto got = words::subject(c.request);
    EXPECT_EQ(got.text, c.subject) << c.request;
    EXPECT_EQ(got.cut, c.cut) << c.request;
  }
  // Whole words within 72 characters, no trailing comma.
  auto hundred = words::subject(
      "one two three four five six seven eight nine ten eleven twelve thirteen, fourteen fifteen sixteen");
  // Up to "thirteen," the text is exactly 72 characters; without the comma 71 remain.
  EXPECT_EQ(hundred.text, "One two three four five six seven eight nine ten eleven twelve thirteen");
  EXPECT_TRUE(hundred.cut);
}

TEST(CommitWords, Bodies) {
  struct Case {
    words::Told told;
    std::string body;
  };
  const Case cases[] = {
      {{"fix the login page. Then run the tests", "Fixed the redirect.", {{"src/app.ts", "edited"}}, ""},
       "Fixed the redirect.\n\nRequest: fix the login page. Then run the tests\n\n- src/app.ts (edited)"},
      {{"Fix it", "Done.", {{"a", "added"}, {"b", "deleted"}, {"c", "renamed"}}, ""},
       "- a (added)\n- b (deleted)\n- c (edited)"},
      {{"fix it. now", "  ", {{"a", "added"}}, "fr-FR"}, "Demande\u00a0: fix it. now\n\n- a (ajouté)"},
      {{"Fix it", "", {}, ""}, ""},
      {{"Fix it", "Waiting for you.", {}, ""}, ""},
      {{"Fix it", "Working\u2026", {}, ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words::body(c.told), c.body) << c.told.request;
}

TEST(CommitWords, FileLinesStopAtThirty) {
  Files files;
  // Two past the limit of 30, so the last line counts the 2 that were left out.
  for (int i = 1; i <= 32; ++i) files.emplace_back("f" + std::to_string(i), "deleted");
  auto english = words::file_lines(files, "en", "");
  EXPECT_EQ(english.substr(0, 16), "- f1 (deleted)\n-");
  EXPECT_TRUE(english.ends_with("- f30 (deleted)\n- and 2 more")) << english;
  EXPECT_TRUE(words::file_lines(files, "fr", "`").ends_with("- `f30` (supprimé)\n- et 2 autres"));
  // The language check is case-sensitive.
  EXPECT_EQ(words::how_words("edited", "FR"), "edited");
  EXPECT_EQ(words::how_words("edited", "f"), "edited");
  EXPECT_EQ(words::how_words("edited", "fr"), "modifié");
}

TEST(CommitWords, BranchNamesAndTitles) {
  EXPECT_EQ(words::branch_name("Fix the login page!"), "vorn/fix-the-login-page");
  // Nothing usable is left of this request, so a fixed name takes its place.
  EXPECT_EQ(words::branch_name("?!… ***"), "vorn/task");
  EXPECT_EQ(words::branch_title("vorn/add-login_form", {"a", "b", "c"}), "Add login form");
  // A single commit gives the title; with several, or none, it comes from the branch's name.
  EXPECT_EQ(words::branch_title("vorn/add-login_form", {"Make the form"}), "Make the form");
  EXPECT_EQ(words::branch_title("hotfix", {}), "Hotfix");
}

TEST(CommitWords, PullBodies) {
  Files many;
  for (int i = 1; i <= 31; ++i) many.emplace_back("f" + std::to_string(i), "added");
  struct Case {
    words::Told told;
    std::string body;
  };
  // A part with nothing in it leaves out its heading too. The request is put on one line, whatever
  // white space it had.
  const Case cases[] = {
      {{"fix   the\nlogin", "Fixed it.", {{"src/a.ts", "edited"}}, "en"},
       "Fixed it.\n\n**Request**: fix the login\n\n**Files**\n- `src/a.ts` (edited)"},
      {{"", "Working\u2026", {{"a", "added"}}, ""}, "**Files**\n- `a` (added)"},
      {{"répare", "Done.", {}, "fr"}, "**Demande**\u00a0: répare"},
      {{"", "", many, "fr"}, "**Fichiers**\n" + words::file_lines(many, "fr", "`")},
  };
  for (const auto& c : cases) EXPECT_EQ(words::pull_body(c.told), c.body) << c.told.request;
  EXPECT_TRUE(words::pull_body(cases[3].told).ends_with("- et 1 autres"));
}

}  // namespace
