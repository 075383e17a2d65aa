// What a task may start in and with: the folder check (no broad system
// place, no home folder itself, links resolved), the model check and its
// command-line words, the folders offered for a new task, and the
// preferences file `tasks.json` beside settings.json (the last folder and
// how often each kind was used). Pure functions and plain files; no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "router/router.h"

namespace task {

// The five agent kinds, compared byte for byte.
bool known_kind(std::string_view kind);
// The refusal of a kind that isn't one of them.
std::string unknown_kind(std::string_view kind);
// A kind's display name: "Claude Code", "Codex", "OpenCode", "Mistral
// Vibe", "Grok"; "Claude Code" for any other text.
std::string_view kind_name(std::string_view kind);

// The folder to use (expanded, trailing "/" removed, not resolved), or the
// sentence that refuses it. A missing folder under "{home}/Vorn/" is made.
std::expected<std::string, std::string> checked_folder(std::string_view folder, std::string_view home);

// No model (none given, or blank), the trimmed model, or the refusal.
std::expected<std::optional<std::string>, std::string> checked_model(std::string_view kind,
                                                                     const std::optional<std::string>& model);

// The model arguments of an agent kind's program: "-m" and the model for
// "codex", "--model" and the model for "claude", none for other kinds.
std::vector<std::string> model_args(std::string_view kind, const std::optional<std::string>& model);

// The current folder, Downloads, Desktop, Documents, then the project
// roots; empty paths and repeats left out.
std::vector<router::Folder> folders(std::string_view home, const std::vector<std::string>& roots,
                                    const std::optional<std::string>& current);

struct Prefs {
  std::optional<std::string> last_folder;
  std::map<std::string, std::uint32_t> kinds;
  bool operator==(const Prefs&) const = default;

  static std::filesystem::path path();
  // Empty preferences when the file is missing or unreadable.
  static Prefs load_from(const std::filesystem::path& path);
  // Compact JSON on one line, replacing the file atomically; failures are
  // ignored.
  void save_to(const std::filesystem::path& path) const;
  std::string text() const;
  void noted(const std::string& folder, const std::string& kind);
  // The most used of the five kinds, the earlier key on a tie.
  std::optional<std::string> most_used() const;
};

// Loads the file, notes the folder and kind, and saves it, under the
// "tasks lock", so two starts at once never lose a count.
void note_use(const std::filesystem::path& path, const std::string& folder, const std::string& kind);

}  // namespace task
