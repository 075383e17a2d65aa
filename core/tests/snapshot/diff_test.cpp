/*
 * Checks how two versions of a file are turned into hunks of added and removed lines, and how a
 * path in a folder is classified before any diff. Most tests pass two optional strings through a
 * local helper, where an empty optional stands for a file that isn't there, and then read the
 * state, counts, hunks and version. The last test builds a real tree, since links, folders and
 * large files can't be given as strings.
 */
#include "snapshot/diff/diff.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::diff::DiffState;
using snapshot::diff::LineKind;
using snapshot::diff::Side;
using snapshot_test::TempDir;
using snapshot_test::write;

// Both ends are included, so numbered(1, 3) gives three lines, each with its newline.
std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Passes false for the last argument, the flag that gives too_large when a later test sets it.
snapshot::diff::FileDiff between(const std::optional<std::string>& old, const std::optional<std::string>& now) {
  return snapshot::diff::between("f.txt", old, now, false);
}

TEST(FileDiff, CreatedDeletedAndMissing) {
  auto created = between(std::nullopt, "one\ntwo\n");
  ASSERT_EQ(created.hunks.size(), 1u);
  EXPECT_EQ(created.added, 2u);
  EXPECT_EQ(created.hunks[0].lines[0].kind, LineKind::added);
  // An added line has a number on the new side only, counted from 1; a removed line has the
  // reverse.
  EXPECT_EQ(created.hunks[0].lines[0].old, std::nullopt);
  EXPECT_EQ(created.hunks[0].lines[0].now, 1u);

  auto deleted = between("one\n", std::nullopt);
  EXPECT_EQ(deleted.removed, 1u);
  EXPECT_EQ(deleted.version, "gone");
  EXPECT_EQ(deleted.hunks[0].lines[0].now, std::nullopt);

  auto neither = between(std::nullopt, std::nullopt);
  EXPECT_EQ(neither.state, DiffState::lines);
  EXPECT_TRUE(neither.hunks.empty());
  EXPECT_EQ(neither.version, "gone");

  auto same = between("x\n", "x\n");
  EXPECT_TRUE(same.hunks.empty());
  // This checks just the "2-" prefix, as the rest is copied from the result itself. The size check
  // after it fixes that rest at 16 characters.
  EXPECT_EQ(same.version, "2-" + same.version->substr(2));
  EXPECT_EQ(same.version->size(), 2u + 16u);
}

TEST(FileDiff, StatesThatShowNoLines) {
  // The length is passed so that the zero byte and the b survive; built from the literal alone,
  // the string would be just "a".
  EXPECT_EQ(between(std::string("a\0b", 3), "x").state, DiffState::not_text);
  EXPECT_EQ(between("\xff", "x").state, DiffState::not_text);
  EXPECT_EQ(snapshot::diff::between("f", "a", "b", true).state, DiffState::too_large);
  auto folder_first = snapshot::diff::compare("f", Side{Side::Case::Folder}, Side{Side::Case::NotText});
  EXPECT_EQ(folder_first.state, DiffState::folder);
  EXPECT_EQ(folder_first.version, std::nullopt);
  nlohmann::json shown = folder_first;
  // An empty version leaves the key out of the JSON altogether instead of writing null.
  EXPECT_FALSE(shown.contains("version"));
  EXPECT_EQ(shown["state"], "folder");
}

TEST(FileDiff, LineEndingsCountAndLongLinesAreCut) {
  // "a\n" and "a\r\n" count as different lines, so both lines are removed and added, though the
  // text shown carries no line ending.
  auto crlf = between("a\nb\n", "a\r\nb\r\n");
  EXPECT_EQ(crlf.added, 2u);
  EXPECT_EQ(crlf.removed, 2u);
  EXPECT_EQ(crlf.hunks[0].lines[0].text, "a");

  std::string wide(1001, 'x');
  auto cut = between(std::nullopt, wide);
  EXPECT_EQ(cut.hunks[0].lines[0].text, std::string(1000, 'x') + "…");
  EXPECT_EQ(between(std::nullopt, std::string(1000, 'x')).hunks[0].lines[0].text, std::string(1000, 'x'));
}

TEST(FileDiff, HunksKeepThreeLinesOfContext) {
  // Changes at lines 1 and 8 (6 unchanged between) share a hunk; at 1 and 9 they don't.
  std::string old = numbered(1, 20);
  auto change = [&](std::vector<int> at) {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
      text += std::find(at.begin(), at.end(), i) != at.end() ? "changed\n" : "line " + std::to_string(i) + "\n";
    }
    return text;
  };
  EXPECT_EQ(between(old, change({1, 8})).hunks.size(), 1u);
  auto two = between(old, change({1, 9}));
  ASSERT_EQ(two.hunks.size(), 2u);
  EXPECT_EQ(two.hunks[0].lines.size(), 2u + 3u);
  EXPECT_EQ(two.hunks[1].lines.front().old, 6u);
  EXPECT_EQ(two.hunks[1].lines.back().old, 12u);
}

TEST(FileDiff, CutsAtTwoThousandLines) {
  EXPECT_FALSE(between(std::nullopt, numbered(1, 2000)).truncated);
  auto more = between(std::nullopt, numbered(1, 2001));
  EXPECT_TRUE(more.truncated);
  // The cut limits the lines kept in the hunk, not the count: added still says 2001.
  EXPECT_EQ(more.hunks[0].lines.size(), 2000u);
  EXPECT_EQ(more.added, 2001u);
}

TEST(DiffRead, SidesOfAFolder) {
  TempDir dir;
  write(dir / "a.txt", "a");
  write(dir / "sub/b.txt", "b");
  write(dir / "big", std::string(snapshot::diff::kLargestFile + 1, 'x'));
  write(dir / "exact", std::string(snapshot::diff::kLargestFile, 'x'));
  // The target is inside the same tree, yet both the link and a path through it are expected as
  // NotText.
  fs::create_symlink("sub", dir / "link");
  struct Case {
    std::string path;
    Side::Case is;
  };
  // Doubled slashes and an inner "." are accepted, while a leading "./", "..", an absolute path
  // and an empty one give NotText. A name below a regular file is Missing, and a file of exactly
  // the largest size is still Text.
  std::vector<Case> cases = {
      {"a.txt", Side::Case::Text},         {"sub//b.txt", Side::Case::Text}, {"sub/./b.txt", Side::Case::Text},
      {"sub", Side::Case::Folder},         {"gone", Side::Case::Missing},    {"a.txt/x", Side::Case::Missing},
      {"link/b.txt", Side::Case::NotText}, {"link", Side::Case::NotText},    {"/etc/passwd", Side::Case::NotText},
      {"../x", Side::Case::NotText},       {"./a.txt", Side::Case::NotText}, {"big", Side::Case::TooLarge},
      {"exact", Side::Case::Text},         {"", Side::Case::NotText},
  };
  for (const auto& c : cases) {
    auto side = snapshot::diff::read(dir.path(), c.path);
    ASSERT_TRUE(side) << c.path;
    EXPECT_EQ(side->is, c.is) << c.path;
  }
}

}  // namespace
