// Agents editing the same files: pairs found through links, their ids kept
// for 60 s after an overlap ends, the shown paths and the words typed to
// ask an agent to wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "overlap/overlap.h"
#include "support/panex_fake.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using overlap::Agent;
using session::Edited;

// Tests hand the time to the tracker themselves, so spans of a minute need no sleeping. The start
// lies an hour past the clock's zero.
const clocks::Steady kClockStart = clocks::Steady{} + 1h;

// The full sentence an agent is expected to get, written out here so that a change of wording in
// the code fails the tests.
std::string words(const std::string& other, const std::string& list, const std::string& pronoun) {
  return "Your user asks, through Vorn: " + other + ", another agent on this Mac, is editing " + list +
         " at the same time as you. Don't change " + pronoun +
         " again until your user says so. Carry on with anything else; if you can't, stop and say why.";
}

// A home with a project "app" (a git work tree) holding a.c and b.c, and a
// link "alias" to the folder that holds it.
struct Home {
  Home() {
    fs::create_directories(app() / ".git");
    for (const char* name : {"a.c", "b.c"}) std::ofstream(app() / name) << "int x;\n";
    fs::create_directory_symlink(real() / "work", real() / "alias");
  }
  // The temporary folder may itself be reached through a link, and the tracker reports resolved
  // paths, so the expected ones have to be resolved too.
  fs::path real() const { return fs::canonical(home.dir()); }
  fs::path app() const { return real() / "work" / "app"; }
  std::string at(const std::string& rest) const { return (app() / rest).string(); }
  panex_test::TempHome home;
};

TEST(Tracker, NothingWithoutTwoAgentsOnOneFile) {
  Home h;
  overlap::Tracker t;
  EXPECT_TRUE(t.update({}, kClockStart).empty());
  EXPECT_TRUE(t.update({{"ada", {}, std::nullopt}, {"bob", {}, std::nullopt}}, kClockStart).empty());
  // Two agents in the same folder but on different files don't overlap.
  EXPECT_TRUE(
      t.update({{"ada", {{h.at("a.c")}}, std::nullopt}, {"bob", {{h.at("b.c")}}, std::nullopt}}, kClockStart).empty());
}

TEST(Tracker, OneFileUnderTwoSpellingsThroughALink) {
  Home h;
  // The start time sets the prefix of the ids: the low 24 bits of 0xabc123456 are 0x123456, so the
  // first id is ov-123456-1.
  overlap::Tracker t(clocks::Wall{} + std::chrono::nanoseconds(0xabc123456));
  const std::string alias = (h.real() / "alias" / "app").string();
  // Ada's path goes through the link, Bob's has a doubled slash and one at the end; both resolve
  // to the same a.c. Ada's c.c doesn't exist and Bob's b.c is his alone, so neither shows up.
  const std::vector<Agent> agents = {
      {"ada", {{alias + "/a.c", true}, {alias + "/c.c"}}, alias},
      {"bob", {{h.at("b.c")}, {h.app().string() + "//a.c/"}}, h.app().string()},
  };
  // Ada is pending because her edit of a.c is still running. Each agent's words name the other
  // one.
  const overlap::Overlap expected{
      .id = "ov-123456-1",
      .agents = {"ada", "bob"},
      .files = {{"a.c", "a.c"}},
      .pending = {"ada"},
      .wait = {{"ada", words("bob", "a.c", "it")}, {"bob", words("ada", "a.c", "it")}},
  };
  EXPECT_EQ(t.update(agents, kClockStart), std::vector{expected});
  // Fixes the field names and the nesting of the JSON, which a comparison of the structs can't do.
  EXPECT_EQ(nlohmann::json(expected),
            nlohmann::json::parse(R"({"id":"ov-123456-1","agents":["ada","bob"],"files":[{"name":"a.c","path":"a.c"}],
              "pending":["ada"],"wait":[{"agent":"ada","words":")" +
                                  words("bob", "a.c", "it") + R"("},{"agent":"bob","words":")" +
                                  words("ada", "a.c", "it") + R"("}]})"));
}

TEST(Tracker, PairsInByteOrderOfName) {
  Home h;
  overlap::Tracker t;
  // Given as b, a, C, to show that the order of input doesn't matter. All three edit a.c, which
  // makes three pairs, and in byte order the capital C comes before a.
  const std::vector<Agent> agents = {
      {"b", {{h.at("b.c")}, {h.at("a.c"), true}}, std::nullopt},
      {"a", {{h.at("a.c")}, {h.at("b.c")}}, std::nullopt},
      {"C", {{h.at("a.c")}}, std::nullopt},
  };
  const auto found = t.update(agents, kClockStart);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].agents, (std::vector<std::string>{"C", "a"}));
  EXPECT_EQ(found[1].agents, (std::vector<std::string>{"C", "b"}));
  EXPECT_EQ(found[2].agents, (std::vector<std::string>{"a", "b"}));
  // The files in the first agent's order; the words for "a" name "b".
  EXPECT_EQ(found[2].files, (std::vector<overlap::File>{{"a.c", "~/work/app/a.c"}, {"b.c", "~/work/app/b.c"}}));
  // Only b's edit of a.c is marked as running, so b alone is pending in this pair.
  EXPECT_EQ(found[2].pending, std::vector<std::string>{"b"});
  EXPECT_EQ(found[2].wait[0].agent, "a");
  // With no folder for the agent the words give whole paths, while the list of files shortens the
  // same paths with "~".
  EXPECT_EQ(found[2].wait[0].words, words("b", h.at("a.c") + " and " + h.at("b.c"), "them"));
  EXPECT_EQ(found[2].wait[1].agent, "b");
  // Numbers are given out in the order of the pairs, starting at 1.
  EXPECT_EQ(found[0].id, "ov-" + t.prefix() + "-1");
  EXPECT_EQ(found[2].id, "ov-" + t.prefix() + "-3");
}

TEST(Tracker, AnIdLastsSixtySecondsAfterItsOverlapEnds) {
  Home h;
  const std::vector<Agent> both = {{"ada", {{h.at("a.c")}}, std::nullopt}, {"bob", {{h.at("a.c")}}, std::nullopt}};
  const std::vector<Agent> apart = {{"ada", {{h.at("a.c")}}, std::nullopt}, {"bob", {{h.at("b.c")}}, std::nullopt}};
  // The limit itself is outside: after 59.9 s the old id comes back, after exactly 60 s a new one
  // is made.
  const struct {
    std::chrono::milliseconds back_after;
    bool kept;
  } cases[] = {{30s, true}, {59s, true}, {59900ms, true}, {60s, false}, {70s, false}};
  for (const auto& c : cases) {
    overlap::Tracker t;
    const std::string first = t.update(both, kClockStart).at(0).id;
    EXPECT_EQ(t.update(both, kClockStart + 1s).at(0).id, first) << "kept while it lasts";
    const clocks::Steady ended = kClockStart + 2s;
    EXPECT_TRUE(t.update(apart, ended).empty());
    // This second look, 20 s later, must not restart the count. If it did, a return at 60 s would
    // be only 40 s after it and would wrongly keep the id.
    EXPECT_TRUE(t.update(apart, ended + 20s).empty()) << "the clock runs from when it was first missed";
    const std::string again = t.update(both, ended + c.back_after).at(0).id;
    EXPECT_EQ(again == first, c.kept) << c.back_after.count() << " ms: " << first << " then " << again;
    if (!c.kept) {
      // The counter goes on, so a number already used isn't given to a later overlap.
      EXPECT_EQ(again, "ov-" + t.prefix() + "-2");
    }
  }
  // No agents at all also ends the overlap.
  overlap::Tracker t;
  const std::string first = t.update(both, kClockStart).at(0).id;
  EXPECT_TRUE(t.update({}, kClockStart + 1s).empty());
  // Missed at 1 s and back at 60 s makes 59 s, so the id is kept. The next gap counts on its own:
  // missed at 62 s, back at 122 s, exactly 60 s, and the id is new.
  EXPECT_EQ(t.update(both, kClockStart + 60s).at(0).id, first);
  EXPECT_TRUE(t.update({}, kClockStart + 62s).empty());
  EXPECT_NE(t.update(both, kClockStart + 122s).at(0).id, first);
}

TEST(Tracker, ResolvedPathsAreCachedForTenSeconds) {
  Home h;
  fs::create_directories(h.real() / "other");
  overlap::Tracker t;
  const std::string through = (h.real() / "alias" / "x.c").string();
  EXPECT_EQ(t.resolve(through, kClockStart), (h.real() / "work" / "x.c").string())
      << "the missing file's parent resolved";
  // Removes the link and not the folder behind it, then points the same name at another folder.
  // The cached answer is now out of date, which makes the cache visible.
  fs::remove(h.real() / "alias");
  fs::create_directory_symlink(h.real() / "other", h.real() / "alias");
  EXPECT_EQ(t.resolve(through, kClockStart + 9900ms), (h.real() / "work" / "x.c").string());
  // At exactly 10 s the entry no longer counts, so the path is resolved again and follows the new
  // link.
  EXPECT_EQ(t.resolve(through, kClockStart + 10s), (h.real() / "other" / "x.c").string());
  // An update drops what is 10 s old, so the next look resolves afresh.
  fs::remove(h.real() / "alias");
  fs::create_directory_symlink(h.real() / "work", h.real() / "alias");
  t.update({}, kClockStart + 20s);
  EXPECT_EQ(t.resolve(through, kClockStart + 20s), (h.real() / "work" / "x.c").string());
}

TEST(Tracker, AWaitingQuestionUnderHomeMeetsAnotherAgentsTranscript) {
  Home h;
  question::Question asked;
  // The spaces around the path are trimmed and "~" becomes the home folder, which gives the same
  // file as the editor's path through the link.
  asked.file = "  ~/work/app/a.c ";
  const auto waiting = overlap::waiting_edit(asked, "/elsewhere");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->path, h.at("a.c"));
  overlap::Tracker t;
  // The asker has no edits of its own. The waiting one alone makes the overlap and, since it
  // counts as running, makes the asker pending.
  const auto found = t.update({{"asker", overlap::with_waiting({}, waiting), "/elsewhere"},
                               {"editor", {{(h.real() / "alias/app/a.c").string()}}, h.app().string()}},
                              kClockStart);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pending, std::vector<std::string>{"asker"});
  // The asker comes first in the pair and its folder, /elsewhere, doesn't contain the file, so the
  // path is shown from home.
  EXPECT_EQ(found[0].files, (std::vector<overlap::File>{{"a.c", "~/work/app/a.c"}}));
  EXPECT_EQ(found[0].wait[1].words, words("asker", "a.c", "it")) << "relative to the editor's own folder";
}

TEST(WaitingEdit, TheFileTheQuestionAsksToChange) {
  Home h;
  const auto asking = [](std::optional<std::string> file) {
    question::Question q;
    q.file = std::move(file);
    return q;
  };
  // A missing or blank file gives no edit. A relative path is joined to the folder, if there is
  // one. "~" alone isn't read as home but as a file of that name, giving /w/~. A byte that isn't
  // valid UTF-8 becomes the replacement character, so the path can go into JSON.
  const struct {
    std::optional<question::Question> question;
    std::optional<std::string> folder;
    std::optional<std::string> path;
  } cases[] = {
      {std::nullopt, "/w", std::nullopt},
      {asking(std::nullopt), "/w", std::nullopt},
      {asking(" \t"), "/w", std::nullopt},
      {asking("src/a.c"), "/w", "/w/src/a.c"},
      {asking("src/a.c"), std::nullopt, "src/a.c"},
      {asking("/abs/a.c"), "/w", "/abs/a.c"},
      {asking("~/notes.md"), "/w", (h.real() / "notes.md").string()},
      {asking("~"), "/w", "/w/~"},
      {asking("a\xff.c"), "/w", "/w/a\xef\xbf\xbd.c"},
  };
  for (const auto& c : cases) {
    const auto got = overlap::waiting_edit(c.question, c.folder);
    EXPECT_EQ(got ? std::optional(got->path) : std::nullopt, c.path);
    if (got) {
      // A question stands before the change is made, so its edit always counts as still under way.
      EXPECT_TRUE(got->running);
    }
  }
  // With no HOME in the given environment, "~/notes.md" is an ordinary relative path and is joined
  // to /w.
  EXPECT_EQ(overlap::waiting_edit(asking("~/notes.md"), "/w", env::Fixed{})->path, "/w/~/notes.md")
      << "left as written without HOME";
}

TEST(WithWaiting, MarksTheSamePathElseAddsIt) {
  const std::vector<Edited> edits = {{"/w/a.c"}, {"/w/b.c"}};
  const auto paths = [](const std::vector<Edited>& list) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : list) out.emplace_back(e.path, e.running);
    return out;
  };
  using Seen = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(paths(overlap::with_waiting(edits, std::nullopt)), (Seen{{"/w/a.c", false}, {"/w/b.c", false}}));
  // The edit already in the list is marked as running and keeps its place; no second entry is
  // added.
  EXPECT_EQ(paths(overlap::with_waiting(edits, Edited{"/w/b.c", true})), (Seen{{"/w/a.c", false}, {"/w/b.c", true}}));
  // Paths are compared as text here, so /w//b.c is added next to /w/b.c. Resolving them to one
  // file is left to the tracker.
  EXPECT_EQ(paths(overlap::with_waiting(edits, Edited{"/w//b.c", true})),
            (Seen{{"/w/a.c", false}, {"/w/b.c", false}, {"/w//b.c", true}}))
      << "exactly the same text only";
}

TEST(Shown, UnderTheRootElseUnderHomeElseWhole) {
  Home h;
  const std::string home = h.real().string();
  // A slash at the end of the root makes no difference. The root itself isn't under the root, so
  // work/app is shown from home. "/" has no last part, so its name is empty.
  const struct {
    std::string path;
    std::optional<std::string> root;
    overlap::File file;
  } cases[] = {
      {home + "/work/app/src/a.c", home + "/work/app", {"a.c", "src/a.c"}},
      {home + "/work/app/src/a.c", home + "/work/app/", {"a.c", "src/a.c"}},
      {home + "/notes/todo.md", home + "/work/app", {"todo.md", "~/notes/todo.md"}},
      {home + "/work/app", home + "/work/app", {"app", "~/work/app"}},
      {"/etc/hosts", home + "/work/app", {"hosts", "/etc/hosts"}},
      {"/etc/hosts", std::nullopt, {"hosts", "/etc/hosts"}},
      {home + "/x\xff", std::nullopt, {"x\xef\xbf\xbd", "~/x\xef\xbf\xbd"}},
      {"/", std::nullopt, {"", "/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(overlap::shown(c.path, c.root), c.file) << c.path;
  // Without HOME there is nothing to shorten by, so the path stays whole.
  EXPECT_EQ(overlap::shown(home + "/notes/todo.md", std::nullopt, env::Fixed{}).path, home + "/notes/todo.md");
}

TEST(FromFolder, RelativeOnlyUnderTheFolder) {
  EXPECT_EQ(overlap::from_folder("/w/app/src/a.c", "/w/app"), "src/a.c");
  EXPECT_EQ(overlap::from_folder("/w/app", "/w/app"), "/w/app");
  // /w/apple begins with the same text as /w/app but is a different folder; the match has to end
  // at a slash.
  EXPECT_EQ(overlap::from_folder("/w/apple/a.c", "/w/app"), "/w/apple/a.c");
  EXPECT_EQ(overlap::from_folder("/w/app/a.c", std::nullopt), "/w/app/a.c");
}

TEST(WaitWords, ListsUpToThreeFiles) {
  // Up to three files are named and the rest counted: five files give three names "and 2 more".
  // The escape character is dropped and the newline becomes a space, so the text stays on one
  // line.
  const struct {
    std::vector<std::string> files;
    std::string list;
    std::string pronoun;
  } cases[] = {
      {{"a.c"}, "a.c", "it"},
      {{"a.c", "b.c"}, "a.c and b.c", "them"},
      {{"a.c", "b.c", "c.c"}, "a.c, b.c and c.c", "them"},
      {{"a.c", "b.c", "c.c", "d.c"}, "a.c, b.c, c.c and 1 more", "them"},
      {{"a.c", "b.c", "c.c", "d.c", "e.c"}, "a.c, b.c, c.c and 2 more", "them"},
      // Typed into another agent: no control character, no early Enter.
      {{"a\x1b[2J.c\nrm -rf ~"}, "a[2J.c rm -rf ~", "it"},
  };
  for (const auto& c : cases) EXPECT_EQ(overlap::wait_words("bob", c.files), words("bob", c.list, c.pronoun));
  // The other agent's name is cleaned as well, since it is typed too. Its carriage return is
  // dropped without leaving a space.
  EXPECT_EQ(overlap::wait_words("b\rob", {"a.c"}), words("bob", "a.c", "it"));
}

TEST(Prefix, TheLowTwentyFourBitsInHex) {
  // Only the low 24 bits count, without leading zeros: 0x1234567 gives 234567, and 0x1000000 gives
  // 0 because its only set bit lies above them. A time before the epoch gives 0, not the low bits
  // of a negative number.
  const struct {
    std::chrono::nanoseconds since;
    const char* prefix;
  } cases[] = {{0x1234567ns, "234567"}, {0xabcns, "abc"}, {0x1000000ns, "0"}, {-5ns, "0"}, {0ns, "0"}};
  for (const auto& c : cases) EXPECT_EQ(overlap::prefix_of(clocks::Wall{} + c.since), c.prefix) << c.since.count();
}

}  // namespace
