// A temporary home for the git tests: its own HOME with a git identity, a
// made-up GitHub host whose repositories are local bare ones (git's
// url.<base>.insteadOf), and the gh fixture first on PATH when asked.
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

#include "process/process.h"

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
    for (const char* name :
         {"HOME", "PATH", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "GIT_CONFIG_NOSYSTEM",
          "VORN_GITHUB_HOST", "GH_FIXTURE", "GIT_DIR", "GIT_AUTHOR_NAME", "GIT_INDEX_FILE", "VORN_PROFILE",
          "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      const char* value = getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("HOME", home().c_str(), 1);
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home() / ".local/share").c_str(), 1);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("VORN_GITHUB_HOST", kHost, 1);
    for (const char* name : {"GH_FIXTURE", "GIT_DIR", "GIT_AUTHOR_NAME", "GIT_INDEX_FILE", "VORN_PROFILE", "http_proxy",
                             "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    sh(home(),
       "git config --global user.name Tester && git config --global user.email t@example.invalid && "
       "git config --global init.defaultBranch main && git config --global advice.detachedHead false && "
       "git config --global url." +
           (dir / "hub").string() + "/.insteadOf https://" + kHost + "/");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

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
  // Runs a shell script in `where`; its output without trailing line feeds.
  static std::string sh(const fs::path& where, const std::string& script) {
    auto out = process::run({.program = "sh", .args = {"-c", script}, .cwd = where.string()});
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
  static void commits(const fs::path& root, int count, const std::string& stem = "f") {
    sh(root, "i=0; while [ $i -lt " + std::to_string(count) + " ]; do i=$((i+1)); echo $i > " + stem +
                 "$i.txt; git add " + stem + "$i.txt; git commit -q -m \"Add " + stem + " $i\"; done");
  }

  // The gh fixture as `gh`, first on PATH, answering from dir/gh.
  void gh_installed() {
    fs::create_directories(dir / "gh");
    fs::create_symlink(VORN_BUILD_DIR "/platform/gh/gh-fixture", bin() / "gh");
    setenv("GH_FIXTURE", (dir / "gh").c_str(), 1);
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
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace git_test
