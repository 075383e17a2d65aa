// A temporary home whose PATH starts with our own pane server and the
// fixture agent under the names asked for, every input the agents get
// recorded in one file; the pane servers started in it are stopped when it
// goes.
//
//   StandinHome home({"claude"});
//   panex::server::ensure_up(home.own(), 100, 30);
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "panex/server.h"
#include "support/panex_fake.h"
#include "test_paths.h"

namespace panex_test {

class StandinHome {
 public:
  explicit StandinHome(std::initializer_list<std::string> agents) {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(work());
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/panex/panex", bin() / "panex");
    for (const auto& name : agents)
      std::filesystem::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", bin() / name);
    setenv("SHELL", "/bin/sh", 1);
    setenv("FIXTURE_RECORD", record().c_str(), 1);
  }
  ~StandinHome() {
    panex::server::stop(panex::Flocket{});
    panex::server::stop(own());
    unsetenv("FIXTURE_RECORD");
  }
  StandinHome(const StandinHome&) = delete;

  panex::Owned own() const { return panex::Owned::vorn(home_.dir() / "config/wendle/panex.toml"); }
  std::filesystem::path bin() const { return home_.dir() / "bin"; }
  std::filesystem::path work() const { return home_.dir() / "work"; }
  std::filesystem::path record() const { return home_.dir() / "record"; }
  std::string recorded() const { return std::filesystem::exists(record()) ? read_file(record()) : ""; }

 private:
  TempHome home_;
};

}  // namespace panex_test
