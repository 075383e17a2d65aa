// The service's own state files (spend.json, away.json...): read whole
// when a part starts, and put aside rather than lost when they can't be
// understood.
//
//   auto saved = json::load_state<Saved>(path, "spend", [](std::string_view text) { return decode(text); });
//   Ledger ledger{saved.value_or(Saved{})};
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// The most a state file may hold: the largest real one is a few MiB.
inline constexpr std::size_t kMostStateBytes = std::size_t{256} << 20;

// The file's bytes; none when it doesn't exist; a reason when it can't be
// read: not a plain file (a FIFO, a device), more than `kMostStateBytes`,
// slower than the files module's time limit.
std::expected<std::optional<std::string>, std::string> state_text(const std::filesystem::path& path);

// Moves the file to "<name>.unreadable" and says so on standard error,
// the line starting with `part` and ": ".
void set_aside(const std::filesystem::path& path, std::string_view part, std::string_view why);

// What `decode` makes of the file; none when it is missing, or when it
// can't be read or decoded, and then it is set aside.
template <class T, class Decode>
std::optional<T> load_state(const std::filesystem::path& path, std::string_view part, Decode decode) {
  auto text = state_text(path);
  if (text && !*text) return std::nullopt;
  std::expected<T, std::string> value =
      text ? decode(std::string_view(**text)) : std::expected<T, std::string>(std::unexpected(text.error()));
  if (value) return std::move(*value);
  set_aside(path, part, value.error());
  return std::nullopt;
}

}  // namespace json
