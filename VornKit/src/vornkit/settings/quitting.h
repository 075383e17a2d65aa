// Two decisions at the edges of the app's life, pure values in and out:
// what quitting does with running agents (and the texts of the question put
// when the person must choose), and whether a release build gives way to a
// running development build.
#pragma once

#include "vornshared/models/setup.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct QuitPlan {
  struct ask {
    std::string text;
    bool operator==(const ask&) const = default;
  };
  struct quit {
    bool operator==(const quit&) const = default;
  };
  struct stopAgents {
    bool operator==(const stopAgents&) const = default;
  };
  std::variant<ask, quit, stopAgents> value;
  bool operator==(const QuitPlan&) const = default;
};

namespace Quitting {

// None: the service gave no usable answer.
QuitPlan plan(const std::optional<VornShared::QuitCheck>& check);
std::string question(long long running);
std::string explanation();
// With a sentence first about the held answers sent now.
std::string explanation(long long held);
std::string keep();
std::string stop();
std::string dontAsk();

}  // namespace Quitting

namespace StepAside {

inline constexpr std::string_view devBundleID = "dev.panex.vorn.dev";

// `running`: the bundle identifiers of the running applications.
bool shouldStepAside(const std::optional<std::string>& profile, const std::vector<std::optional<std::string>>& running);

}  // namespace StepAside
}  // namespace VornKit
