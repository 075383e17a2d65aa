// Telling the cloud machine's agents, tasks and folders apart, what a send
// starts from and what carrying an inbox agent on to the machine takes.
#include "vornkit/cloud_kit/cloud_ids.h"

#include <gtest/gtest.h>

namespace {

using namespace VornKit;

// The project is the first non-empty path part after a leading /workspace, so
// "/workspace/site/src/app" gives "site" and a doubled slash is skipped. The same word deeper in a
// path does not count, and a bare /workspace has no project.
TEST(CloudIDs, TheProjectOfAFolder) {
  struct Case {
    std::optional<std::string> folder;
    std::optional<std::string> project;
  };
  for (const auto& c : std::vector<Case>{{"/workspace/site/src/app", "site"},
                                         {"/workspace//site", "site"},
                                         {"/workspace/", std::nullopt},
                                         {"/workspace", std::nullopt},
                                         {"/home/ann/workspace/site", std::nullopt},
                                         {std::nullopt, std::nullopt}}) {
    EXPECT_EQ(CloudIDs::project(c.folder), c.project) << c.folder.value_or("(none)");
  }
  // The prefix is matched by case and only at the start of the id.
  EXPECT_TRUE(CloudIDs::isCloud("cloud:c1"));
  EXPECT_FALSE(CloudIDs::isCloud("Cloud:c1"));
  EXPECT_FALSE(CloudIDs::isCloud("yours:cloud:"));
}

// Either sign is enough: a "cloud:" task id or a folder under /workspace. For t1, whose folder
// lies elsewhere, the project is the folder's last part, "site". The same folder on t4 gives none,
// because that task is not in the cloud.
TEST(CloudIDs, TasksInTheCloud) {
  struct Case {
    const char* taskId;
    const char* folder;
    bool inCloud;
    std::optional<std::string> project;
  };
  for (const auto& c : std::vector<Case>{{"cloud:t1", "/home/ann/site", true, "site"},
                                         {"t2", "/workspace/shop/web", true, "shop"},
                                         {"cloud:t3", "/workspace/shop", true, "shop"},
                                         {"t4", "/home/ann/site", false, std::nullopt}}) {
    VornShared::TaskRecap recap;
    recap.taskId = c.taskId;
    recap.folder = c.folder;
    EXPECT_EQ(CloudIDs::inCloud(recap), c.inCloud) << c.taskId;
    EXPECT_EQ(CloudIDs::cloudProject(recap), c.project) << c.taskId;
  }
  EXPECT_EQ(CloudKinds::all, (std::array<std::string_view, 2>{"claude", "codex"}));
}

TEST(CloudSource, NamesSendsAndPaths) {
  struct Case {
    CloudSource source;
    std::string name;
    bool sends;
    std::vector<std::string> paths;
  };
  using S = CloudSource;
  // A folder's name ignores its trailing slash while paths() keeps it as given. One file lends its
  // own name; two files, or none, are called "Files". Whether a source sends follows from its
  // kind, not from its number of paths.
  for (const auto& c : std::vector<Case>{
           {S{S::project{"shop"}}, "shop", false, {}},
           {S{S::folder{"/home/ann/Site/"}}, "Site", true, {"/home/ann/Site/"}},
           {S{S::files{{"/a/notes.md"}}}, "notes.md", true, {"/a/notes.md"}},
           {S{S::files{{"/a/one", "/b/two"}}}, "Files", true, {"/a/one", "/b/two"}},
           {S{S::files{}}, "Files", true, {}},
       }) {
    EXPECT_EQ(c.source.projectName(), c.name);
    EXPECT_EQ(c.source.sends(), c.sends) << c.name;
    EXPECT_EQ(c.source.paths(), c.paths) << c.name;
  }
}

// With no folder, project or title, the target stands in for the missing names and the folder
// stays empty.
TEST(CloudContinue, FromAnEntry) {
  VornShared::Entry bare;
  bare.target = "yours:4";
  bare.kind = "codex";
  auto made = CloudContinue::from(bare);
  EXPECT_EQ(made, (CloudContinue{"yours:4", "", "codex", "yours:4", "yours:4", std::nullopt, "yours:4"}));

  // The cwd wins over the root and keeps its slash; the project and title come from its last part.
  VornShared::Entry slashed = bare;
  slashed.cwd = "/home/ann/site/";
  slashed.root = "/home/ann";
  slashed.lastSaid = "Done.";
  made = CloudContinue::from(slashed);
  EXPECT_EQ(made.folder, "/home/ann/site/");
  EXPECT_EQ(made.project, "site");
  EXPECT_EQ(made.title, "site");
  EXPECT_EQ(made.lastSaid, "Done.");

  // Without a cwd the root is the folder. A given project wins over the folder's name, "Shop" over
  // "shop", and the title also becomes the request.
  VornShared::Entry rooted = bare;
  rooted.root = "/home/ann/shop";
  rooted.project = "Shop";
  rooted.title = "Fix the cart";
  made = CloudContinue::from(rooted);
  EXPECT_EQ(made.folder, "/home/ann/shop");
  EXPECT_EQ(made.project, "Shop");
  EXPECT_EQ(made.title, "Fix the cart");
  EXPECT_EQ(made.request, "Fix the cart");
  EXPECT_EQ(CloudRefused{"No."}.errorDescription(), "No.");
}

}  // namespace
