// The kind and the folder a request's own words name.
#include <gtest/gtest.h>

#include "router/router.h"

namespace {

TEST(KindNamed, TheFirstRuleThatHolds) {
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {
      {"Use Codex to fix it", "codex"},
      {"ask Mistral", "vibe"},
      {"vibe check the site", "claude"},
      {"with vibe please", "vibe"},
      {"use open code", "opencode"},
      {"open code", "claude"},
      {"ask OpenCode for a review", "opencode"},
      {"grok, codex and mistral", "codex"},
      {"mistral or grok", "vibe"},
      {"let grok do it", "grok"},
      {"codexes everywhere", "claude"},  // whole words only
      {"use:open-code", "opencode"},     // any non-letter splits words
      {"CODEX", "codex"},
      {"ÉCRIS avec Grok", "grok"},
      {"", "claude"},
      {"\xff\xfe codex", "codex"},  // broken bytes split words too
  };
  for (const auto& c : cases) EXPECT_EQ(router::kind_named(c.text), c.kind) << c.text;
}

TEST(FolderNamed, ThisThenTheLastComponentOfAnOfferedFolder) {
  const std::vector<router::Folder> offered = {
      {"/Users/me/Desktop", "Desktop"}, {"/Users/me/code/my-app/", "a project"}, {"/Users/me/ui", "a project"}};
  const std::vector<router::Folder> with_this = {
      {"/Users/me/here", "this"}, {"/Users/me/Desktop", "Desktop"}, {"/Users/me/code/my-app", "a project"}};
  const struct {
    const char* text;
    const std::vector<router::Folder>& folders;
    std::optional<std::string> named;
  } cases[] = {
      {"fix my-app", offered, "/Users/me/code/my-app/"},
      {"put it on the desktop", offered, "/Users/me/Desktop"},
      {"PUT IT ON THE DESKTOP", offered, "/Users/me/Desktop"},
      {"change the ui", offered, std::nullopt},  // two bytes never match
      {"fix my app", offered, std::nullopt},
      {"do this here", offered, std::nullopt},  // no "this" folder offered
      {"do this here on the desktop", with_this, "/Users/me/here"},
      {"put it on the desktop", with_this, "/Users/me/Desktop"},
      {"here", with_this, std::nullopt},  // the "this" folder is named only by "this"
      {"", offered, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(router::folder_named(c.text, c.folders), c.named) << c.text;
}

}  // namespace
