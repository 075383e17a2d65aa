// The real programs' world of the app model's road tests: a folder of its
// own with HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and the fixture agent on
// PATH as `claude`, running programs to their end, the person's pane
// server and fixture agents in it, and stopping every server it started.
#pragma once

#include "eventually.h"
#include "test_paths.h"
#include "vornkit/core_link/child_process.h"
#include "vornkit/core_link/core_supervisor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace VornKitTest {

const std::string kBuild = test_paths::build_dir();
// Real programs under a loaded machine: generous limits.
constexpr auto kWithin = std::chrono::seconds(60);

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Up to 256 KiB of a /proc file; empty when the process went while we read
// (a read then fails with ESRCH, which a stream would throw on).
inline std::string procFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[16384];
  ssize_t got;
  while (out.size() < (256u << 10) && (got = ::read(fd, buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(got));
  ::close(fd);
  return out;
}

class World {
 public:
  World() {
    char name[] = "/tmp/vkr-XXXXXX";  // short: socket paths have a length limit
    dir = mkdtemp(name);
    for (const char* sub : {"/home", "/config", "/run", "/bin", "/work"}) ::mkdir((dir + sub).c_str(), 0700);
    std::filesystem::create_symlink(kBuild + "/platform/agents/fixture-agent", dir + "/bin/claude");
    environment = {{"HOME", dir + "/home"},
                   {"XDG_CONFIG_HOME", dir + "/config"},
                   {"XDG_RUNTIME_DIR", dir + "/run"},
                   {"VORN_SOCKET", dir + "/run/wendle.sock"},
                   {"PATH", dir + "/bin:" + kBuild + "/platform/panex:/usr/bin:/bin"},
                   {"SHELL", "/bin/sh"},
                   {"LANG", "C.UTF-8"}};
  }
  ~World() {
    if (supervisor) supervisor->stop();
    run(kBuild + "/core/wendle", {"stop-terminals"});
    if (panexServer) {
      run(kBuild + "/platform/panex/panex", {"server", "stop"});
      panexServer->waitUntilExit();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Runs a program to its end; what it wrote.
  std::string run(const std::string& program, const std::vector<std::string>& arguments) {
    auto out = dir + "/out-" + std::to_string(++runs);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto child = launcher->launch({program, arguments, environment, -1, fd}, nullptr);
    ::close(fd);
    if (!child) return "";
    (*child)->waitUntilExit();
    return readFile(out);
  }

  void startPaneServer() {
    int log = ::open((dir + "/panex.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    auto started = launcher->launch({kBuild + "/platform/panex/panex", {"server"}, environment, -1, log}, nullptr);
    ::close(log);
    ASSERT_TRUE(started);
    panexServer = *started;
    ASSERT_TRUE(eventually([&] {
      return run(kBuild + "/platform/panex/panex", {"pane", "list"}).find("result") != std::string::npos;
    }));
  }

  // A fixture agent named `name` in the pane server, working in `folder`
  // (the world's work folder when none is given), recording its input;
  // `program` is the agent it plays ("claude", "codex"...), put on the
  // search path only when asked for, as a person's machine has only some.
  // It follows the script file `script` when one is given, else its own.
  void startAgent(const std::string& name, const std::string& program = "claude", const std::string& folder = "",
                  const std::string& script = "") {
    const std::string panex = kBuild + "/platform/panex/panex";
    if (const auto link = dir + "/bin/" + program; !std::filesystem::exists(link))
      std::filesystem::create_symlink(kBuild + "/platform/agents/fixture-agent", link);
    auto created = run(panex, {"workspace", "create", "--cwd", folder.empty() ? dir + "/work" : folder});
    std::smatch pane;
    ASSERT_TRUE(std::regex_search(created, pane, std::regex(R"re("pane_id":\s*"(%[0-9]+)")re"))) << created;
    const std::string id = pane[1];
    run(panex,
        {"pane", "run", id, program + " --record " + record(name) + (script.empty() ? "" : " --script " + script)});
    // The pane is an agent's once the fixture agent reported itself.
    ASSERT_TRUE(eventually(
        [&] {
          return run(panex, {"agent", "rename", id, name}).find("\"result\"") != std::string::npos;
        },
        kWithin));
  }
  std::string record(const std::string& name) const { return dir + "/" + name + ".record"; }
  // The answers the agent was given.
  std::vector<std::string> chosen(const std::string& name) const {
    std::vector<std::string> out;
    std::ifstream in(record(name));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("chose ")) out.push_back(line);
    return out;
  }

  std::string dir;
  VornShared::Environment environment;
  std::shared_ptr<VornKit::Launcher> launcher = VornKit::spawnLauncher();
  std::shared_ptr<VornKit::Child> panexServer;
  std::shared_ptr<VornKit::CoreSupervisor> supervisor;
  int runs = 0;
};

}  // namespace VornKitTest
