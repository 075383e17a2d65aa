// Vorn's entry in Claude Code's settings.json: the bytes an install and a
// removal write, byte for byte against fixture files, and what they leave
// alone (the other members, the file's mode, the first copy kept).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "claude_hook/claude_hook.h"
#include "support/temp_tree.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::write;

// The tests work on two levels. First, add, remove and installed take the settings as text and are
// compared with fixtures or literal strings. Then install and uninstall run the same edits on a
// real file in a temporary folder, where the file's mode, the kept copy and the temporary file are
// checked too. The command built here is the one every install in these tests writes, and its last
// word is the marker by which a removal finds the entry.
const std::string kCommand = claude_hook::command("/opt/vorn/wendle", "/run/wendle-hooks.sock");

std::string fixture(const std::string& name) {
  return read(test_paths::source_dir() + "/core/tests/fixtures/claude_hook/" + name);
}

// Gives each test its own folder with paths for the settings and the copy. Neither file is made
// here, so a test starts as if Claude Code had no settings.
struct Settings : ::testing::Test {
  snapshot_test::TempDir dir;
  fs::path file = dir / "claude/settings.json";
  fs::path backup = dir / "vorn/claude-settings-before-vorn.json";

  std::expected<void, std::string> install() { return claude_hook::install(file, kCommand, backup); }
  std::expected<void, std::string> uninstall() { return claude_hook::uninstall(file, backup); }
};

TEST(ClaudeHookCommand, QuotesBothPathsForTheShell) {
  EXPECT_EQ(kCommand, "'/opt/vorn/wendle' hook claude-permission --socket '/run/wendle-hooks.sock' --vorn-hook");
  // Inside single quotes a shell has no escape, so the quote in the name closes the string, is
  // given as \' and opens it again.
  EXPECT_EQ(claude_hook::command("/Apps/Bob's/wendle", "/tmp/s"),
            "'/Apps/Bob'\\''s/wendle' hook claude-permission --socket '/tmp/s' --vorn-hook");
}

// Empty text, blank text and an empty object all give the same result. Text that has members keeps
// its own layout, down to a missing line end.
TEST_F(Settings, AddingTheHookLaysOutOnlyThePathToIt) {
  struct Case {
    std::string before;
    std::string after;  // fixture
  } cases[] = {
      {"", "fresh.installed.json"},
      {"{}\n", "fresh.installed.json"},
      {"  \n", "fresh.installed.json"},
      {fixture("other_members.json"), "other_members.installed.json"},
      {fixture("other_hook.json"), "other_hook.installed.json"},
      {fixture("no_line_end.json"), "no_line_end.installed.json"},
  };
  for (const auto& c : cases) {
    auto added = claude_hook::add(c.before, kCommand);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(*added, fixture(c.after)) << c.after << " from:\n" << c.before;
    EXPECT_TRUE(claude_hook::installed(*added));
    // Installing twice must not leave two entries, or Claude Code would run the hook twice for one
    // request.
    EXPECT_EQ(claude_hook::add(*added, kCommand), added) << "a second add changes nothing";
  }
}

TEST_F(Settings, RemovingGivesBackTheFileAsItWas) {
  for (const std::string& name : {std::string("other_members"), std::string("other_hook")}) {
    // The result has three outcomes: an error, no value when there was nothing to take out, or the
    // new text. That is why it is tested twice before use.
    auto removed = claude_hook::remove(fixture(name + ".installed.json"));
    ASSERT_TRUE(removed) << removed.error();
    ASSERT_TRUE(*removed) << name;
    EXPECT_EQ(**removed, fixture(name + ".json")) << name;
    EXPECT_FALSE(claude_hook::installed(**removed));
  }
  auto only = claude_hook::remove(fixture("fresh.installed.json"));
  ASSERT_TRUE(only && *only);
  // Lists and objects left empty by the removal are taken out as well, first PermissionRequest and
  // then hooks.
  EXPECT_EQ(**only, "{}\n") << "an empty PermissionRequest and hooks go";
  auto nothing = claude_hook::remove(fixture("other_members.json"));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing) << "nothing to remove";
}

TEST_F(Settings, RemovalTakesEveryEntryWithTheMarkerOnly) {
  // The first entry has the marker at the end of an older command with another path, and the third
  // has it in a member that is no command. Both go, so the marker anywhere in an entry is enough
  // and the rest of the command needn't match. The one between them stays, and the commas are
  // mended around it.
  const std::string two_old_ones =
      "{\n  \"hooks\": {\n    \"PermissionRequest\": [\n      {\"hooks\": [{\"command\": \"/old/wendle hook "
      "--vorn-hook\"}]},\n"
      "      {\"hooks\": [{\"command\": \"keep me\"}]},\n      {\"matcher\": \"*\", \"x\": \"--vorn-hook\"}\n    ]\n  "
      "}\n}\n";
  auto removed = claude_hook::remove(two_old_ones);
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ(**removed,
            "{\n  \"hooks\": {\n    \"PermissionRequest\": [\n      {\"hooks\": [{\"command\": \"keep me\"}]}\n    ]\n "
            " }\n}\n");
}

TEST_F(Settings, AFileOfAnotherShapeIsLeftAlone) {
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {"not json", "not an object"},
      {"[1, 2]", "not an object"},
      {"{\"a\": 1,}", "not an object"},
      {"{\"hooks\": []}", "hooks isn't an object"},
      {"{\"hooks\": {\"PermissionRequest\": {\"matcher\": \"*\"}}}\n", "PermissionRequest isn't a list"},
  };
  for (const auto& c : cases) {
    write(file, c.text);
    EXPECT_FALSE(claude_hook::installed(c.text)) << c.text;
    // The same reason goes into install's longer message below, so a change to these words shows
    // in both.
    EXPECT_EQ(claude_hook::add(c.text, kCommand), std::unexpected(c.reason)) << c.text;
    EXPECT_EQ(install(),
              std::unexpected("Claude Code's settings file can't be read (" + c.reason + "), so Vorn left it alone."));
    EXPECT_EQ(read(file), c.text) << "untouched";
    EXPECT_FALSE(fs::exists(backup)) << "nothing changed, so nothing was kept";
  }
  // The marker is in the text, but a plain search for it would wrongly say the hook is there.
  const std::string hooked_wrong = "{\"hooks\": {\"PermissionRequest\": 7}, \"x\": \"--vorn-hook\"}";
  EXPECT_FALSE(claude_hook::installed(hooked_wrong)) << "the marker counts only inside the list";
}

TEST_F(Settings, InstallWithoutAFileMakesOneAndKeepsNoCopy) {
  ASSERT_TRUE(install());
  EXPECT_EQ(read(file), fixture("fresh.installed.json"));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_FALSE(fs::exists(dir / "claude/settings.json.vorn-writing"));
  ASSERT_TRUE(uninstall());
  EXPECT_FALSE(fs::exists(file)) << "the file only the install made goes with the hook";
}

// After the install this file has the same text as one made from nothing, so the text can't tell
// whose it was. What differs on disk is the kept copy, which exists only when there was a file
// before.
TEST_F(Settings, AnEmptyObjectOfThePersonsStaysAfterRemoval) {
  write(file, "{}\n");
  ASSERT_TRUE(install());
  ASSERT_TRUE(uninstall());
  EXPECT_EQ(read(file), "{}\n");
  // Made by the install, but the person added to it since.
  fs::remove(file);
  fs::remove(backup);
  ASSERT_TRUE(install());
  auto text = read(file);
  // Puts a member right after the opening brace, before the hooks. After the removal something is
  // left, so the file must not be deleted, and the comma that followed the member has to go.
  write(file, text.insert(1, "\n  \"theme\": \"dark\","));
  ASSERT_TRUE(uninstall());
  EXPECT_EQ(read(file), "{\n  \"theme\": \"dark\"\n}\n");
}

TEST_F(Settings, InstallKeepsTheModeAndAFirstCopyOnly) {
  const std::string first = fixture("other_members.json");
  write(file, first);
  // A mode other than the copy's 0600, so that keeping the file's own mode can be told from giving
  // it a fixed one.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(install());
  EXPECT_EQ(read(file), fixture("other_members.installed.json"));
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(read(backup), first);
  EXPECT_EQ(mode_of(backup), 0600u);

  // A write goes to a temporary file that is renamed into place, which gives the path another
  // inode. The same inode after the second install means the file wasn't replaced.
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(install());
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "installed already: nothing was written";

  ASSERT_TRUE(uninstall());
  EXPECT_EQ(read(file), first);
  EXPECT_EQ(mode_of(file), 0640u);
  // A copy already exists from the first install, so this changed text must not take its place.
  write(file, "{\"changed\": true}\n");
  ASSERT_TRUE(install());
  EXPECT_EQ(read(backup), first) << "the copy is of the file before Vorn first changed it";
}

// Unlike an install, a removal doesn't fail on settings of an unexpected shape: with no entry of
// its own in there, the wanted state is already reached.
TEST_F(Settings, UninstallOfNothingSucceedsAndWritesNothing) {
  EXPECT_TRUE(uninstall());
  EXPECT_FALSE(fs::exists(file));
  write(file, "{\"hooks\": 3}");
  EXPECT_TRUE(uninstall()) << "no hook to take out of it";
  write(file, "{\"hooks\": {\"PermissionRequest\": 7}}");
  EXPECT_TRUE(uninstall());
}

TEST_F(Settings, AFailedWriteLeavesTheFileAndNoTemporaryFile) {
  write(file, "{}\n");
  // A folder where the temporary file would go: the write can't begin.
  fs::create_directories(dir / "claude/settings.json.vorn-writing/x");
  auto failed = claude_hook::write(file, "{\"new\": 1}\n");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Claude Code's settings couldn't be written (")) << failed.error();
  EXPECT_EQ(read(file), "{}\n");

  // A folder in the file's place: the rename fails and the temporary file goes.
  fs::remove_all(dir / "claude");
  // A file can't be renamed over a folder. By then the temporary file has been written, so this
  // checks the clean-up after a late failure.
  fs::create_directories(file / "x");
  failed = claude_hook::write(file, "{}\n");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(fs::exists(dir / "claude/settings.json.vorn-writing"));
}

// A FIFO or a device where the settings file should be (an agent may
// make one): the install is refused at once and nothing is written there.
TEST_F(Settings, AFileThatIsNoFileIsRefusedAtOnce) {
  fs::create_directories(file.parent_path());
  // Opening a FIFO to read waits for a writer, and none comes here, so a plain read would hang the
  // test.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(install());
  EXPECT_TRUE(fs::is_fifo(file));
  fs::remove(file);
  // A read of this device never ends, so it can't be read to its end like a file. The link must
  // also stay a link, not be replaced by a new file.
  fs::create_symlink("/dev/zero", file);
  EXPECT_FALSE(install());
  EXPECT_TRUE(fs::is_symlink(file));
}

}  // namespace
