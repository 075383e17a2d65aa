// Paths and places in the risk rules: resolving words, judging them against
// the agent's folder and the sentences about them.
#include <gtest/gtest.h>

#include <string>

#include "risk/rules/place.h"

namespace risk::rules {
namespace {

// The braces fill Place by position: home folder, undo check, agent's folder. With the default
// empty check, removal adds no undo sentence to its finding.
Place shop(UndoCheck undo = {}) { return {"/Users/me", std::move(undo), "/Users/me/shop"}; }

TEST(RiskPlaces, Resolve) {
  Place place = shop();
  // The current folder is one level below the agent's folder, so the rows prove that relative
  // words start from the state, not from the place: "../../.." climbs from /Users/me/shop/src to
  // /Users.
  RuleState state{"/Users/me/shop/src", 0};
  struct Case {
    std::string word;
    // No value means the word can't be turned into a path, as with another user's home, a variable
    // other than HOME or a command's output.
    std::optional<std::string> path;
  };
  std::vector<Case> cases = {
      {"", "/Users/me/shop/src"},
      {"~", "/Users/me"},
      {"~/notes/../todo.txt", "/Users/me/todo.txt"},
      {"$HOME", "/Users/me"},
      {"${HOME}/x", "/Users/me/x"},
      {"~bob/x", std::nullopt},
      {"$TMPDIR/x", std::nullopt},
      {"$(\u2026)/build", std::nullopt},
      {"/private/tmp/a", "/tmp/a"},
      {"/private/var/db", "/var/db"},
      {"/private/etc", "/etc"},
      {"/private/Users", "/private/Users"},
      {"./a//b/./c/", "/Users/me/shop/src/a/b/c"},
      {"../../..", "/Users"},
      {"/../..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.word, place, state), c.path) << c.word;

  // The state still has a current folder here, so the missing home alone is what leaves ~ and
  // $HOME without a path.
  Place homeless{std::nullopt, {}, "/w"};
  EXPECT_EQ(resolve("~/x", homeless, state), std::nullopt);
  EXPECT_EQ(resolve("$HOME", homeless, state), std::nullopt);
  // A relative word needs a current folder, and so does the empty word, which stands for that
  // folder itself.
  EXPECT_EQ(resolve("x", place, RuleState{}), std::nullopt);
  EXPECT_EQ(resolve("", place, RuleState{}), std::nullopt);
}

TEST(RiskPlaces, InsideComparesWholeComponents) {
  EXPECT_TRUE(inside("/a/b", "/a/b"));
  EXPECT_TRUE(inside("/a/b/c", "/a/b/"));
  // A plain string prefix test would accept this pair, since "/a/bc" begins with "/a/b".
  EXPECT_FALSE(inside("/a/bc", "/a/b"));
  EXPECT_TRUE(inside("/private/tmp/x", "/tmp"));
  EXPECT_TRUE(inside("/anything", "/"));
}

TEST(RiskPlaces, ShortPathKeepsTheEnd) {
  std::string forty(40, 'a');
  EXPECT_EQ(short_path(forty), forty);
  std::string long_path = "b" + forty;  // 41 characters
  // Forty characters still fit. At 41 the result is the ellipsis plus the last 38, so 39
  // characters in all.
  EXPECT_EQ(short_path(long_path), "\u2026" + std::string(38, 'a'));
  // Characters, not bytes, are counted.
  std::string accents;
  // Each accent takes two bytes in UTF-8, so this text is 80 bytes but only 40 characters and must
  // stay whole. Below, substr(4) drops two accents and leaves 38.
  for (int i = 0; i < 40; ++i) accents += "\u00e9";
  EXPECT_EQ(short_path(accents), accents);
  EXPECT_EQ(short_path("x" + accents), "\u2026" + accents.substr(4));
}

TEST(RiskPlaces, FolderName) {
  EXPECT_EQ(shop().folder_name(), "shop");
  EXPECT_EQ((Place{"/Users/me", {}, std::nullopt}).folder_name(), "this folder");
  // The home folder matches despite its trailing slash. The root has no last component to show, so
  // it is named by its own path.
  EXPECT_EQ((Place{"/Users/me/", {}, "/Users/me"}).folder_name(), "your home folder");
  EXPECT_EQ((Place{"/Users/me", {}, "/"}).folder_name(), "/");
  EXPECT_EQ((Place{std::nullopt, {}, "/w/app/"}).folder_name(), "app");
}

TEST(RiskPlaces, WriteTo) {
  // Words are judged by the path they resolve to but shown as typed: ../other/x becomes
  // /Users/me/other/x, which is outside, yet the reason keeps the short form.
  RuleState state{"/Users/me/shop", 0};
  struct Case {
    Place place;
    std::string word;
    Finding finding;
  };
  std::vector<Case> cases = {
      {shop(), "out.txt", {RiskLevel::low, "Writes out.txt in shop"}},
      {shop(), "/tmp/x", {RiskLevel::risky, "Writes /tmp/x, outside shop"}},
      {shop(), "../other/x", {RiskLevel::risky, "Writes ../other/x, outside shop"}},
      {shop(), "~bob/x", {RiskLevel::check, "Writes ~bob/x, a path Vorn can't work out"}},
      {shop(), "$OUT", {RiskLevel::check, "Writes $OUT, a path Vorn can't work out"}},
      {Place{"/Users/me", {}, std::nullopt},
       "x",
       {RiskLevel::check, "Writes x; Vorn doesn't know this agent's folder"}},
      {Place{"/Users/me", {}, "/Users/me"}, "~/x", {RiskLevel::low, "Writes ~/x in your home folder"}},
  };
  for (const Case& c : cases) EXPECT_EQ(write_to(c.word, "Writes", c.place, state), c.finding) << c.word;

  // /private/tmp and /tmp are one place.
  Place in_tmp{"/Users/me", {}, "/private/tmp/work"};
  // The agent's folder is spelled with /private and the current folder without it, so both the
  // absolute and the relative word are inside only if the two spellings are brought together.
  RuleState there{"/tmp/work", 0};
  EXPECT_EQ(write_to("/tmp/work/a", "Writes", in_tmp, there).level, RiskLevel::low);
  EXPECT_EQ(write_to("a", "Writes", in_tmp, there).level, RiskLevel::low);
}

TEST(RiskPlaces, RemovalAsksTheUndoCheck) {
  RuleState state{"/Users/me/shop", 0};
  EXPECT_EQ(removal("old.log", "Deletes", shop(), state), (Finding{RiskLevel::check, "Deletes old.log in shop"}));
  // The verb sets the level inside the folder: with no undo objection, a move is low where a
  // deletion is check.
  EXPECT_EQ(removal("old.log", "Moves", shop(), state), (Finding{RiskLevel::low, "Moves old.log in shop"}));
  EXPECT_EQ(removal("/etc/hosts", "Deletes", shop(), state),
            (Finding{RiskLevel::risky, "Deletes /etc/hosts, outside shop"}));

  std::vector<std::string> asked;
  UndoCheck big = [&](std::string_view path) -> std::optional<std::string> {
    asked.emplace_back(path);
    // The objection ends in spaces and a newline, which must be gone from the finding's reason.
    if (path == "/Users/me/shop/data") return "The folder is too big to snapshot.  \n";
    return std::nullopt;
  };
  EXPECT_EQ(removal("data", "Deletes", shop(big), state),
            (Finding{RiskLevel::check,
                     "Deletes data in shop, where Vorn can't undo it. The folder is too big to snapshot."}));
  // The agent's folder is asked first, then the path.
  EXPECT_EQ(asked, (std::vector<std::string>{"/Users/me/shop", "/Users/me/shop/data"}));

  // An objection to the agent's folder covers what is in it, so the move of x rises from low to
  // check although x itself draws no objection.
  UndoCheck whole = [](std::string_view path) -> std::optional<std::string> {
    if (path == "/Users/me/shop") return "It's a single file.";
    return std::nullopt;
  };
  EXPECT_EQ(removal("x", "Moves", shop(whole), state),
            (Finding{RiskLevel::check, "Moves x in shop, where Vorn can't undo it. It's a single file."}));
}

TEST(RiskPlaces, FileQuestionsStartInTheAgentsFolder) {
  // No state is passed, so the relative path starts from the agent's folder. The flag picks the
  // verb: true gives Creates, false gives Edits.
  EXPECT_EQ(file("src/main.rs", true, shop()), (Finding{RiskLevel::low, "Creates src/main.rs in shop"}));
  EXPECT_EQ(file("/Users/me/.zshrc", false, shop()),
            (Finding{RiskLevel::risky, "Edits /Users/me/.zshrc, outside shop"}));
}

}  // namespace
}  // namespace risk::rules
