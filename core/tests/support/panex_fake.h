// Test support for the pane-server client: a private home for each test
// and a scripted fake `panex` on PATH that records every call and answers
// by rules.
//
//   FakePanex fake;
//   fake.on("agent list").says(R"({"result":{"agents":[]}})");
//   fake.on("agent prompt").once().fails(1, R"({"error":{"code":"c","message":"m"}})");
//   ... fake.calls()[0] == {"agent", "list"}
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock/clock.h"

namespace panex_test {

// A temporary folder as HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR, with
// PATH set to `path_front` (when given) before the system folders. The
// environment comes back as it was when it goes.
class TempHome {
 public:
  explicit TempHome(std::optional<std::filesystem::path> path_front = std::nullopt);
  ~TempHome();
  TempHome(const TempHome&) = delete;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

class FakePanex {
 public:
  class Rule {
   public:
    // Prints `out` on standard output and exits 0.
    Rule& says(const std::string& out);
    // Prints `err` on standard error and exits with `code`.
    Rule& fails(int code, const std::string& err);
    // Runs `command` (a shell line) first, e.g. to keep running.
    Rule& does(const std::string& command);
    // Applies only while this file exists.
    Rule& while_file(const std::filesystem::path& file);
    // Used for one call, then gone.
    Rule& once();

   private:
    friend class FakePanex;
    explicit Rule(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::filesystem::path dir_;
  };

  // Installs the fake as `panex` in a fresh temporary home.
  FakePanex();

  // A rule for calls whose words contain `words` (blank-separated), tried in
  // the order they were made; a call that no rule matches prints nothing
  // and exits 0.
  Rule on(const std::string& words);

  // The arguments of every call so far, in order.
  std::vector<std::vector<std::string>> calls() const;
  // PANEX_CONFIG_PATH as call `n` (from 0) saw it, none when unset.
  std::optional<std::string> config_env(size_t n) const;

  const std::filesystem::path& dir() const { return home_.dir(); }
  std::filesystem::path bin() const { return home_.dir() / "bin"; }

 private:
  TempHome home_;
  int rules_ = 0;
};

// A manual clock whose every sleep lasts `factor` times as long, for
// walking through long waits with few real steps. `on_sleep`, when set,
// runs before each sleep: what happens elsewhere while the caller waits.
class LeapingClock : public clocks::Manual {
 public:
  explicit LeapingClock(int factor) : factor_(factor) {}
  void sleep(clocks::Duration d) override {
    if (on_sleep) on_sleep();
    Manual::sleep(d * factor_);
  }
  std::function<void()> on_sleep;

 private:
  int factor_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text, bool executable = false);

}  // namespace panex_test
