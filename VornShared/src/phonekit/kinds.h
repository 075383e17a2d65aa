// How the phone shows and names an agent kind without its logo. Kinds match
// exactly, case included.
#pragma once

#include <string>
#include <string_view>

namespace VornShared {

struct AgentIcon {
  // The system symbol of a kind; "cpu" for a kind not known.
  static std::string symbol(std::string_view kind);
};

struct KindName {
  // The five agents' names, "talking" (localized) for "request", else the
  // kind itself.
  static std::string of(std::string_view kind);
};

}  // namespace VornShared
