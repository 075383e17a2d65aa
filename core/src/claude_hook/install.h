// Vorn's entry in Claude Code's settings.json: its PermissionRequest hook,
// put in, looked for and taken out. Every edit keeps the rest of the file
// byte for byte: members are kept as the raw text they were written as,
// and only the objects on the path to the hook (the top level, `hooks`
// and its `PermissionRequest` list) are laid out anew, two spaces a level.
//
//   auto done = claude_hook::install(settings, claude_hook::command(exe, socket), backup);
//
// Holds no lock and no state; the settings file is written through a
// temporary file beside it and a rename, so it is whole or untouched.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace claude_hook {

// The text an entry is recognised by, in the command it runs.
inline constexpr std::string_view kMarker = "--vorn-hook";

// The hook command: the executable and the socket quoted for the shell,
// "'<exe>' hook claude-permission --socket '<socket>' --vorn-hook".
std::string command(std::string_view exe, std::string_view socket);

// A JSON object read as its members in file order, each value kept as the
// raw text written in the file; a repeated key stays two members.
struct ordered {
  struct Member {
    std::string key;
    std::string raw;
  };
  std::vector<Member> members;

  // None unless the text is one JSON object (white space around it allowed).
  static std::optional<ordered> read(std::string_view text);
  // The first member with that key.
  const Member* find(std::string_view key) const;
};

// The raw elements of a JSON list; none unless the text is one list.
std::optional<std::vector<std::string>> elements(std::string_view text);

// Replaces the first member `key` in place, adds it at the end, or (no
// text) removes it.
void set(ordered& object, std::string_view key, std::optional<std::string> raw);
// Laid out for the list under `hooks`: elements six spaces in.
std::string array(const std::vector<std::string>& elements);
// Laid out at depth `depth`: members 2 × (depth + 1) spaces in.
std::string object(const ordered& object, int depth);
// The hook entry for the command, lined up as an element of that list.
std::string pretty(std::string_view command);

// Whether Vorn's hook is in the settings text.
bool installed(std::string_view text);
// The text with Vorn's entry, or the reason the text can't take it ("not
// an object", "hooks isn't an object", "PermissionRequest isn't a list").
std::expected<std::string, std::string> add(std::string_view text, std::string_view command);
// The text without Vorn's entries; none when there were none.
std::expected<std::optional<std::string>, std::string> remove(std::string_view text);

// The settings file written whole through "<path>.vorn-writing", which is
// created 0600 and then given the old file's mode; a sentence on failure.
std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view text);
// Puts the hook in, keeping a first copy of the old file at `backup`.
std::expected<void, std::string> install(const std::filesystem::path& settings, std::string_view command,
                                         const std::filesystem::path& backup);
// Takes every Vorn entry out; an unreadable or missing file has none. A
// file left as an empty object, with no copy kept at `backup`, was made by
// the install and is removed.
std::expected<void, std::string> uninstall(const std::filesystem::path& settings, const std::filesystem::path& backup);

}  // namespace claude_hook
