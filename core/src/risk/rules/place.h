// Where the agent works, and the sentences about the files a command names:
// a write inside the agent's folder is routine, one outside it is what the
// person most needs to hear about.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/env/env.h"
#include "risk/risk.h"

namespace risk::rules {

// One observation of the rules; a command usually yields several.
struct Finding {
  RiskLevel level;
  std::string reason;

  bool operator==(const Finding&) const = default;
};

inline constexpr std::string_view kOnlyLooks = "Only looks, changes nothing";
inline constexpr std::string_view kCantRead = "Vorn can't read this command";

// Why undo could not bring back changes at a path; nothing when it can.
using UndoCheck = std::function<std::optional<std::string>(std::string_view path)>;

struct Place {
  std::optional<std::string> home;
  UndoCheck undo;                     // an empty function never objects
  std::optional<std::string> folder;  // the agent's folder

  // A place whose home folder is $HOME as it is now.
  static Place here(std::optional<std::string> folder, UndoCheck undo, const env::Env& env = env::process());

  // How the agent's folder is named in sentences.
  std::string folder_name() const;
};

// The working state of one rating, threaded through the whole command line.
struct RuleState {
  std::optional<std::string> current;  // changed by cd and pushd
  unsigned depth = 0;                  // nesting of sub-commands
};

// The absolute, normalised path a word names, or nothing when the rules
// can't tell where it points.
std::optional<std::string> resolve(std::string_view word, const Place& place, const RuleState& state);
std::string normal(std::string_view path);
bool inside(std::string_view path, std::string_view folder);
// The form of a word shown to the person: long ones keep their end.
std::string short_path(std::string_view word);

Finding write_to(std::string_view word, std::string_view verb, const Place& place, const RuleState& state);
Finding removal(std::string_view word, std::string_view verb, const Place& place, const RuleState& state);
// A file question: the file is created, else edited.
Finding file(std::string_view path, bool created, const Place& place);

}  // namespace risk::rules
