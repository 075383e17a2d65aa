// What a task may start in and with: the folder check, the model check,
// the folders offered and the preferences file tasks.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/panex_fake.h"
#include "task/folders.h"
#include "task/task.h"

namespace {

namespace fs = std::filesystem;

struct TaskFolders : ::testing::Test {
  panex_test::TempHome temp;
  // Canonical, so that no link in the temp path makes a resolved folder look as if it were outside
  // home. It is initialised from temp, which must stay declared above it.
  std::string home = fs::canonical(temp.dir()).string();
  TaskFolders() {
    fs::create_directories(temp.dir() / "work/app");
    // Lies inside home but leads to the root, so a check of the path's text alone would accept it.
    fs::create_symlink("/", temp.dir() / "root-link");
    fs::create_symlink(temp.dir() / "work/app", temp.dir() / "app-link");
    fs::create_directories(temp.dir() / "Vorn");
    panex_test::write_file(temp.dir() / "work/file.txt", "x");
  }
};

TEST_F(TaskFolders, CheckedFolder) {
  // The third row shows the clean-up: "  ~/work/app/  " loses its spaces, "~" becomes the home
  // folder and the last slash goes. "projects" and "~other/x" are neither absolute nor under "~/",
  // and get the same answer as an empty folder.
  struct Case {
    std::string folder;
    std::string want;  // the folder, or "!" and the refusal
  } cases[] = {
      {"~", "!Vorn won't start a task in " + home + " itself. Pick a folder inside it."},
      {"~/", "!Vorn won't start a task in " + home + " itself. Pick a folder inside it."},
      {"  ~/work/app/  ", home + "/work/app"},
      {"/tmp/", "!Vorn won't start a task in /tmp itself. Pick a folder inside it."},
      {"//", "!Pick a folder for the task."},
      {"", "!Pick a folder for the task."},
      {"projects", "!Pick a folder for the task."},
      {"~other/x", "!Pick a folder for the task."},
      {"~/Elsewhere/new-app", "!There's no folder " + home + "/Elsewhere/new-app."},
      {"~/work/file.txt", "!" + home + "/work/file.txt isn't a folder."},
      // A link is checked by where it leads, and named by its own path.
      {"~/root-link", "!Vorn won't start a task in " + home + "/root-link itself. Pick a folder inside it."},
      {"~/app-link", home + "/app-link"},
      {"~/Vorn/new-app", home + "/Vorn/new-app"},
      // Made only when its words keep it in the home folder.
      {"~/Vorn/../../escape", "!There's no folder " + home + "/Vorn/../../escape."},
  };
  for (const auto& c : cases) {
    // Home is passed with a slash at its end while the wanted texts have none, so the slash must
    // not show up doubled in a path or a refusal.
    auto got = task::checked_folder(c.folder, home + "/");
    // Folds both outcomes into one string. An accepted folder is an absolute path, so it can't be
    // taken for a refusal, which starts with "!".
    const std::string shown = got ? *got : "!" + got.error();
    EXPECT_EQ(shown, c.want) << c.folder;
  }
  // The constructor made Vorn but not new-app, so the check itself created it. A missing folder
  // elsewhere in home, such as ~/Elsewhere/new-app, is refused instead.
  EXPECT_TRUE(fs::is_directory(temp.dir() / "Vorn/new-app"));
  EXPECT_FALSE(fs::exists(fs::path(home).parent_path().parent_path() / "escape"));
}

TEST_F(TaskFolders, AFolderUnderVornThroughALinkOutOfHomeIsNotMade) {
  panex_test::TempHome other;  // a folder outside this home
  const fs::path outside = fs::canonical(other.dir());
  // Works because Vorn is still empty: fs::remove doesn't take a folder that has something in it.
  fs::remove(temp.dir() / "Vorn");
  fs::create_symlink(outside, temp.dir() / "Vorn");
  // The words "~/Vorn/x" have no ".." and stay in home, so the refusal has to come from resolving
  // the link.
  auto got = task::checked_folder("~/Vorn/x", home);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "There's no folder " + home + "/Vorn/x.");
  // The refusal isn't enough by itself: x must not have been created on the far side of the link
  // before the answer came.
  EXPECT_FALSE(fs::exists(outside / "x"));
}

// A name may have 64 characters and not 65, and can't hold a space inside or start with a dash.
// Spaces around it are trimmed first, so a blank model counts as none and isn't refused even for
// vibe, which can't take one.
TEST(TaskModels, CheckedModel) {
  struct Case {
    std::string kind;
    std::optional<std::string> model;
    std::string want;  // "" no model, the model, or "!" and the refusal
  } cases[] = {
      {"codex", " gpt-5.1 ", "gpt-5.1"},
      {"claude", "opus", "opus"},
      {"codex", "gpt 5", "!That model's name isn't one Vorn can pass on."},
      {"codex", "-m", "!That model's name isn't one Vorn can pass on."},
      {"claude", std::string(64, 'a'), std::string(64, 'a')},
      {"claude", std::string(65, 'a'), "!That model's name isn't one Vorn can pass on."},
      {"vibe", "x", "!Vorn can't choose the model for Mistral Vibe."},
      {"grok", "x", "!Vorn can't choose the model for Grok."},
      {"opencode", "x", "!Vorn can't choose the model for OpenCode."},
      {"vibe", "  ", ""},
      {"grok", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = task::checked_model(c.kind, c.model);
    // No model and an empty one both show as "" here.
    const std::string shown = got ? got->value_or("") : "!" + got.error();
    EXPECT_EQ(shown, c.want) << c.kind << " " << c.model.value_or("(none)");
  }
  // The flag and the model are separate words of the command line. A kind without such a flag gets
  // no words at all, even when a model is given.
  EXPECT_EQ(task::model_args("codex", "o3"), (std::vector<std::string>{"-m", "o3"}));
  EXPECT_EQ(task::model_args("claude", "opus"), (std::vector<std::string>{"--model", "opus"}));
  EXPECT_TRUE(task::model_args("vibe", "x").empty());
}

TEST(TaskFolderChoices, CurrentThenHomePlacesThenProjectsWithoutRepeats) {
  // The slashes at the ends go before repeats are looked for, so "/h/src/app/" and "/h/src/app"
  // count as one project, and the empty entry is dropped. Desktop comes once, at the head,
  // labelled "this".
  auto got = task::folders("/h/", {"/h/src/app/", "/h/src/app", "", "/h/lib"}, "/h/Desktop/");
  std::vector<router::Folder> want = {{"/h/Desktop", "this"},
                                      {"/h/Downloads", "Downloads"},
                                      {"/h/Documents", "Documents"},
                                      {"/h/src/app", "a project"},
                                      {"/h/lib", "a project"}};
  EXPECT_EQ(got, want);
}

// "foo" has the highest count, 9, but isn't a kind that can be chosen, so grok wins with 5. With
// claude and codex both at 2 the answer is claude. When "foo" is the one entry there is no answer.
TEST(TaskPrefs, MostUsed) {
  struct Case {
    std::map<std::string, std::uint32_t> kinds;
    std::optional<std::string> want;
  } cases[] = {
      {{{"claude", 2}, {"codex", 2}, {"grok", 5}, {"foo", 9}}, "grok"},
      {{{"claude", 2}, {"codex", 2}}, "claude"},
      {{{"foo", 9}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(task::Prefs{.kinds = c.kinds}.most_used(), c.want);
}

TEST_F(TaskFolders, PrefsFileRoundTripAndUnreadableFiles) {
  const fs::path path = temp.dir() / "config/wendle/tasks.json";
  task::Prefs prefs;
  // Each call adds one to the kind's count and replaces the last folder: after the three calls
  // codex has 2, claude has 1 and the folder is /h/web.
  prefs.noted("/h/app", "codex");
  prefs.noted("/h/app", "codex");
  prefs.noted("/h/web", "claude");
  prefs.save_to(path);
  EXPECT_EQ(panex_test::read_file(path), R"({"last_folder":"/h/web","kinds":{"claude":1,"codex":2}})");
  EXPECT_EQ(task::Prefs::load_from(path), prefs);

  // One bad value costs the whole file, and the result equals fresh preferences. 4294967296 is one
  // more than a 32-bit count can hold, and must be refused, not wrapped round to 0.
  for (std::string text : {"{", "[]", R"({"kinds":{"claude":"x"}})", R"({"last_folder":1})", R"({"kinds":[3]})",
                           R"({"kinds":{"claude":-1}})", R"({"kinds":{"claude":4294967296}})"}) {
    panex_test::write_file(path, text);
    EXPECT_EQ(task::Prefs::load_from(path), task::Prefs{}) << text;
  }
  // A key that isn't known is passed over and a missing last_folder is no error, so the count of
  // vibe is still read.
  panex_test::write_file(path, R"({"kinds":{"vibe":3},"other":true})");
  EXPECT_EQ(task::Prefs::load_from(path).most_used(), "vibe");
  EXPECT_EQ(task::Prefs::load_from(temp.dir() / "missing.json"), task::Prefs{});
  EXPECT_EQ(task::Prefs::path(), temp.dir() / "config/wendle/tasks.json");
}

TEST_F(TaskFolders, StartsNotedAtOnceLoseNoCount) {
  const fs::path path = temp.dir() / "config/wendle/tasks.json";
  std::vector<std::thread> starts;
  for (int i = 0; i < 8; ++i)
    starts.emplace_back([&] {
      // Reading the file, adding one and saving have to be one step in note_use. Otherwise two
      // threads could both read 5 and both write 6, and a start would be lost.
      for (int j = 0; j < 10; ++j) task::note_use(path, "/h/app", "claude");
    });
  // Joined before the file is read, and before path goes, which the threads hold by reference.
  for (auto& t : starts) t.join();
  // Eight threads with ten starts each make 80.
  EXPECT_EQ(task::Prefs::load_from(path).kinds["claude"], 80u);
}

}  // namespace
