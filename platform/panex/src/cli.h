// The command line's verbs and how each becomes a request to the server.
// Free text after a verb's fixed arguments is taken as it is, never as an
// option.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace panex::cli {

// What the caller's surroundings add to some requests.
struct Context {
  std::string cwd;                         // the default folder of a new workspace
  std::optional<std::string> caller_pane;  // $PANEX_PANE_ID: "pane current" from inside a pane
};

struct Command {
  std::string method;
  nlohmann::json params = nlohmann::json::object();
  bool prints_text = false;  // prints the screen text itself, not the envelope
  int64_t reply_within_ms = 30000;
};

// `words` are the arguments after the global options ("pane", "list"...).
std::expected<Command, Error> parse(const std::vector<std::string>& words, const Context& context);

// The verbs, one per line, for the usage text.
std::string usage();

}  // namespace panex::cli
