// How the phone shows and names an agent kind without its logo. Kinds match
// exactly, case included. `AgentIcon` is also the agent's round icon, drawn
// in badges.cpp: its logo (or its kind's symbol) on a control-coloured
// disc, a turning arc while it works and a status badge at its lower
// trailing corner.
#pragma once

#include "vornshared/views/node.h"

#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

struct AgentIcon {
  enum class Badge { needsYou, done, failed };

  std::string kind;
  std::optional<Badge> badge;
  bool working = false;
  double size = 44;

  views::Node body() const;

  // The system symbol of a kind; "cpu" for a kind not known.
  static std::string symbol(std::string_view kind);
};

struct KindName {
  // The five agents' names, "talking" (localized) for "request", else the
  // kind itself.
  static std::string of(std::string_view kind);
};

}  // namespace VornShared
