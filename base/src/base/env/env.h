// The environment the programs read, behind one seam: home, configuration
// and data folders, the search path and the variables they are told things
// by. Code that reads the environment takes an `const env::Env&`; the
// programs pass env::process(), tests an env::Fixed of their own, so no
// test sets the process's environment and no thread meets a variable that
// another test is changing. A child started from an Env (process::Command's
// `from`) gets that Env as its environment and is found on its PATH.
// scripts/check_env.sh keeps getenv and setenv out of every other file.
//
//   env::Fixed given{{"HOME", dir}, {"XDG_CONFIG_HOME", dir + "/config"}};
//   EXPECT_EQ(settings::config_dir(given), dir + "/config");
//
// Thread rule: every call only reads; an env::Fixed is filled before it is
// handed out and then read from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace env {

class Env {
 public:
  virtual ~Env() = default;
  // The variable as it is set (possibly empty); none when it is unset.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // Every variable set, as name and value, for a child's environment.
  virtual std::vector<std::pair<std::string, std::string>> all() const = 0;

  // The variable when it is set and not empty.
  std::optional<std::string> value(std::string_view name) const;
  // $HOME when it is set and not empty.
  std::optional<std::filesystem::path> home() const;
  // $XDG_CONFIG_HOME when set and not empty, else ~/.config; none without either.
  std::optional<std::filesystem::path> config_home() const;
  // $XDG_DATA_HOME when set and not empty, else ~/.local/share; none without either.
  std::optional<std::filesystem::path> data_home() const;
  // $PATH's folders in order, empty entries left out.
  std::vector<std::filesystem::path> search_path() const;
};

// The process's own environment, read at each call. Never destroyed.
const Env& process();

// An environment of given values only, for tests and for children's.
class Fixed final : public Env {
 public:
  Fixed() = default;
  Fixed(std::initializer_list<std::pair<const std::string, std::string>> values);
  // A copy of another's variables, to change some: a child's environment.
  explicit Fixed(const Env& from);
  std::optional<std::string> get(std::string_view name) const override;
  std::vector<std::pair<std::string, std::string>> all() const override;
  Fixed& set(std::string name, std::string value);
  Fixed& unset(std::string_view name);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace env
