/*
 * Checks that last_component ignores trailing and doubled slashes, giving b for a//b//, and
 * returns nullopt for an empty path or slashes alone.
 */
#include "base/paths/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, LastComponentSkipsTrailingSlashes) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"/a/b", "b"}, {"/a/b/", "b"},     {"a//b//", "b"},     {"b", "b"},
      {"/b", "b"},   {"", std::nullopt}, {"/", std::nullopt}, {"///", std::nullopt},
  };
  for (const auto& [path, last] : cases) EXPECT_EQ(paths::last_component(path), last) << path;
}

}  // namespace
