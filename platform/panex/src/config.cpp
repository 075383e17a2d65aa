/*
 * Checks a TOML text against one list of known settings and gathers a sentence for each problem.
 * load_config reads the file and hands its text to parse_config, which walks the tables and checks
 * each key by its dotted name. Only the two headless sizes are kept; other settings are checked
 * for their type and dropped.
 */
#include "config.h"

#include <fmt/format.h>

#include <map>
#include <toml++/toml.h>

#include "base/files/files.h"

namespace panex {
namespace {

enum class Kind { Bool, String, Size };

// Every key panex reads or accepts, by its dotted name.
const std::map<std::string, Kind>& known_keys() {
  static const std::map<std::string, Kind> keys = {
      {"onboarding", Kind::Bool},
      {"update.version_check", Kind::Bool},
      {"update.manifest_check", Kind::Bool},
      {"server.headless_cols", Kind::Size},
      {"server.headless_rows", Kind::Size},
      {"ui.sidebar_start_collapsed", Kind::Bool},
      {"ui.sidebar_collapsed_mode", Kind::String},
      {"ui.hide_tab_bar_when_single_tab", Kind::Bool},
      {"ui.pane_outer_borders", Kind::Bool},
      {"ui.pane_borders", Kind::String},
      {"ui.pane_scrollbars", Kind::Bool},
      {"ui.pane_gaps", Kind::Bool},
      {"ui.mouse_capture", Kind::Bool},
      {"keys.prefix", Kind::String},
  };
  return keys;
}

// Also keeps a size within uint16_t, to which check_key casts it.
constexpr int64_t kMaxSize = 1000;

void check_key(const std::string& name, const toml::node& node, LoadedConfig& out) {
  auto known = known_keys().find(name);
  if (known == known_keys().end()) {
    out.problems.push_back(fmt::format("{} isn't a setting panex knows", name));
    return;
  }
  switch (known->second) {
    case Kind::Bool:
      if (!node.is_boolean()) out.problems.push_back(fmt::format("{} must be true or false", name));
      return;
    case Kind::String:
      if (!node.is_string()) out.problems.push_back(fmt::format("{} must be a text in quotes", name));
      return;
    // A Size key other than server.headless_cols is stored as rows, so a new one needs a branch of
    // its own.
    case Kind::Size: {
      // value() also converts, so 80.0 would come out as 80; the is_integer test refuses it.
      auto value = node.value<int64_t>();
      if (!node.is_integer() || !value || *value < 1 || *value > kMaxSize) {
        out.problems.push_back(fmt::format("{} must be a whole number from 1 to {}", name, kMaxSize));
        return;
      }
      (name == "server.headless_cols" ? out.config.cols : out.config.rows) = static_cast<uint16_t>(*value);
      return;
    }
  }
}

// Goes down one level only: pane_gaps under [ui] is checked as "ui.pane_gaps", while a table
// inside [ui] is itself checked as a key and so ends up as a problem.
void walk(const toml::table& table, const std::string& prefix, LoadedConfig& out) {
  for (const auto& [key, node] : table) {
    std::string name = prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
    if (const auto* sub = node.as_table(); sub != nullptr && prefix.empty()) {
      walk(*sub, name, out);
    } else {
      check_key(name, node, out);
    }
  }
}

}  // namespace

LoadedConfig parse_config(const std::string& text, const std::string& path) {
  LoadedConfig out;
  try {
    toml::table table = toml::parse(text, path);
    walk(table, "", out);
  } catch (const toml::parse_error& e) {
    // A syntax error is the only problem reported, as the walk never starts.
    out.problems.push_back(fmt::format("line {}: {}", e.source().begin.line, e.description()));
  }
  // One problem undoes the good values too: headless_cols = 200 beside an unknown key still gives
  // 120 by 40.
  if (!out.problems.empty()) out.config = Config{};
  return out;
}

LoadedConfig load_config(const std::string& path, bool must_exist) {
  // A config is a few dozen lines; a FIFO, a device or a huge file there
  // is no config and must not hold the server up.
  constexpr std::size_t kMostConfigBytes = 1 << 20;
  auto text = files::read(path, kMostConfigBytes, files::Links::follow);
  if (!text) {
    // An unreadable file counts like a missing one: the defaults, and a problem only with
    // must_exist.
    LoadedConfig out;
    if (must_exist) out.problems.push_back(fmt::format("{} can't be read", path));
    return out;
  }
  return parse_config(*text, path);
}

}  // namespace panex
