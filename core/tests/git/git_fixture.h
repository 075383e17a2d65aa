// A temporary home for the git tests: its own HOME with a git identity, a
// made-up GitHub host whose repositories are local bare ones (git's
// url.<base>.insteadOf), and the gh fixture first on PATH when asked, all
// in an environment of the test's own (env()) that the code under test
// is given.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "process/process.h"
#include "test_paths.h"

namespace git_test {

namespace fs = std::filesystem;

inline constexpr const char* kHost = "forge.example";

class GitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorn-git-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = fs::canonical(pattern);
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(dir / "hub");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    for (const char* name : {"GH_FIXTURE", "GIT_DIR", "GIT_AUTHOR_NAME", "GIT_INDEX_FILE", "VORN_PROFILE", "http_proxy",
                             "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env_.unset(name);
    env_.set("HOME", home().string())
        .set("PATH", bin().string() + ":/usr/bin:/bin")
        .set("XDG_CONFIG_HOME", (home() / ".config").string())
        .set("XDG_DATA_HOME", (home() / ".local/share").string())
        .set("XDG_RUNTIME_DIR", (dir / "run").string())
        .set("GIT_CONFIG_NOSYSTEM", "1")
        .set("VORN_GITHUB_HOST", kHost);
    sh(home(),
       "git config --global user.name Tester && git config --global user.email t@example.invalid && "
       "git config --global init.defaultBranch main && git config --global advice.detachedHead false && "
       "git config --global url." +
           (dir / "hub").string() + "/.insteadOf https://" + kHost + "/");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The environment the code under test runs git and gh in.
  const env::Env& env() const { return env_; }

  fs::path home() const { return dir / "home"; }
  fs::path bin() const { return dir / "bin"; }

  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Runs a shell script in `where`, in the test's environment; its output
  // without trailing line feeds.
  std::string sh(const fs::path& where, const std::string& script) const {
    auto out = process::run({.program = "sh", .args = {"-c", script}, .cwd = where.string(), .from = &env_});
    EXPECT_TRUE(out && out->success()) << script << ": " << (out ? out->err : out.error());
    std::string text = out ? out->out : "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // A repository in the home folder on main with one commit.
  fs::path repo(const std::string& name = "app") {
    auto root = home() / name;
    fs::create_directories(root);
    write(root / "README.md", "hello\n");
    sh(root, "git init -q && git add README.md && git commit -q -m first");
    return root;
  }
  // A repository whose origin is owner/<name> on the made-up host, backed
  // by a bare repository with main pushed and its HEAD known.
  fs::path github_repo(const std::string& name = "app") {
    auto root = repo(name);
    auto bare = dir / "hub" / "owner" / (name + ".git");
    fs::create_directories(bare);
    sh(bare, "git init -q --bare");
    sh(root, std::string("git remote add origin https://") + kHost + "/owner/" + name +
                 ".git && git push -q -u origin main && git remote set-head origin main");
    return root;
  }
  fs::path bare(const std::string& name = "app") const { return dir / "hub" / "owner" / (name + ".git"); }

  // `count` commits, each adding one file, on the current branch.
  void commits(const fs::path& root, int count, const std::string& stem = "f") const {
    sh(root, "i=0; while [ $i -lt " + std::to_string(count) + " ]; do i=$((i+1)); echo $i > " + stem +
                 "$i.txt; git add " + stem + "$i.txt; git commit -q -m \"Add " + stem + " $i\"; done");
  }

  // The gh fixture as `gh`, first on PATH, answering from dir/gh.
  void gh_installed() {
    fs::create_directories(dir / "gh");
    fs::create_symlink(test_paths::build_dir() + "/platform/gh/gh-fixture", bin() / "gh");
    env_.set("GH_FIXTURE", (dir / "gh").string());
  }
  // What gh answers to a call ("auth", "pr-list", "pr-create").
  void gh_answers(const std::string& key, const std::string& out, const std::string& err = "", int status = 0) {
    write(dir / "gh" / (key + ".out"), out);
    write(dir / "gh" / (key + ".err"), err);
    write(dir / "gh" / (key + ".status"), std::to_string(status));
  }
  std::vector<nlohmann::json> gh_calls() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(slurp(dir / "gh" / "calls"));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::vector<std::vector<std::string>> gh_args() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& call : gh_calls()) out.push_back(call["args"].get<std::vector<std::string>>());
    return out;
  }

  fs::path dir;

 private:
  env::Fixed env_{env::process()};
};

}  // namespace git_test
