/*
 * Checks the folder and model given for a task, lists folders to offer, and keeps the preferences
 * file. `checked_folder` works in a fixed order: expand and trim the text, make a missing folder
 * where that is allowed, resolve links, then refuse broad places. Preferences go through a load,
 * change and save cycle that `note_use` runs under a lock; `load_from` and `save_to` take none
 * themselves, so other callers that change the file must mind that.
 */
#include "task/folders.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "agent_kind/agent_kind.h"
#include "base/files/files.h"
#include "common/atomic_file.h"
#include "base/json/read.h"
#include "settings/settings.h"
#include "task/internal/store.h"
#include "task/task.h"
#include "text/text.h"

namespace task {
namespace {

namespace fs = std::filesystem;

// Matched whole, without trailing slashes, so "/usr" is refused while "/usr/local" is not. On
// macOS "/tmp" and "/var" are links into "/private", hence the resolved forms as well.
constexpr std::array<std::string_view, 17> kBroad{
    "/",        "/tmp",     "/var",     "/etc",   "/usr",   "/bin",         "/opt",         "/sbin",        "/System",
    "/private", "/Library", "/Volumes", "/Users", "/cores", "/private/tmp", "/private/var", "/Applications"};

// Turns "/" into an empty string, which callers have to expect.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

bool broad(std::string_view path, std::string_view home) {
  return path == home || std::ranges::find(kBroad, path) != kBroad.end();
}

// No "." or ".." component: a folder made for a task stays where its words say.
bool plain_components(std::string_view path) {
  for (const auto& part : fs::path(path))
    if (part == "." || part == "..") return false;
  return true;
}

// The nearest existing folder at or above `path`, resolved.
std::optional<std::string> nearest_existing(const fs::path& path) {
  std::error_code ec;
  // With only "/home/u" present, "/home/u/Vorn/a/b" climbs three steps and gives "/home/u"
  // resolved. The root is its own parent, so without the break below the climb would never end
  // there.
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, ec)) {
      auto real = fs::canonical(at, ec);
      return ec ? std::nullopt : std::optional(real.string());
    }
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

// Step 4 of the check: a missing folder under "{home}/Vorn/" is made, once
// its words and its nearest existing parent keep it inside the home folder.
std::optional<std::string> make_missing(const std::string& path, std::string_view home) {
  struct stat st {};
  // None means no objection, not that the folder exists: a missing path elsewhere passes here and
  // is refused when `checked_folder` resolves it.
  if (::stat(path.c_str(), &st) == 0 || home.empty() || !path.starts_with(std::string(home) + "/Vorn/"))
    return std::nullopt;
  // The prefix test above only compares text, and "/home/u/Vorn/../../x" passes it. Both the words
  // and the resolved parent are therefore checked before anything is created.
  const auto parent = nearest_existing(path);
  if (!plain_components(path) || !parent || !inside(*parent, std::string(home)))
    return fmt::format("There's no folder {}.", path);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fmt::format("Couldn't make {} ({}).", path, ec.message());
  return std::nullopt;
}

}  // namespace

bool known_kind(std::string_view kind) { return agent_kind::parse(kind).has_value(); }

std::string unknown_kind(std::string_view kind) { return fmt::format("Vorn can't start a \"{}\" agent.", kind); }

std::expected<std::string, std::string> checked_folder(std::string_view folder, std::string_view home_in) {
  const std::string_view home = without_trailing_slashes(home_in);
  const std::string_view trimmed = text::trim(folder);
  std::string path;
  // With home "/home/u/", the text " ~/code/ " becomes "/home/u/code". A form like "~name" isn't
  // expanded and is refused below for not starting with "/".
  if (trimmed == "~")
    path = home;
  else if (trimmed.starts_with("~/"))
    path = fmt::format("{}/{}", home, trimmed.substr(2));
  else
    path = trimmed;
  // The length test keeps "/" intact, so it gets the refusal for broad places instead of the one
  // for no folder.
  if (path.size() > 1) path = without_trailing_slashes(path);
  if (path.empty() || !path.starts_with('/')) return std::unexpected("Pick a folder for the task.");
  if (auto refused = make_missing(path, home)) return std::unexpected(*refused);
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::unexpected(fmt::format("There's no folder {}.", path));
  if (!fs::is_directory(real, ec)) return std::unexpected(fmt::format("{} isn't a folder.", path));
  // Both spellings are tested: the resolved one catches a link that leads to a broad place, the
  // given one a broad place that is itself a link.
  if (broad(path, home) || broad(real.string(), home))
    return std::unexpected(fmt::format("Vorn won't start a task in {} itself. Pick a folder inside it.", path));
  return path;
}

std::expected<std::optional<std::string>, std::string> checked_model(std::string_view kind,
                                                                     const std::optional<std::string>& model) {
  // Comes before the kind is looked at, so a blank model is accepted even for kinds whose model
  // can't be chosen.
  if (!model || text::is_blank(*model)) return std::nullopt;
  const std::string_view name = text::trim(*model);
  if (agent_kind::is(kind, {agent_kind::Kind::codex, agent_kind::Kind::claude})) {
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; };
    // The blank test above guarantees a first character. It must be a letter or digit, so a name
    // such as "-x" can't be taken for an option on the command line.
    if (name.size() <= 64 && std::isalnum(static_cast<unsigned char>(name[0])) && std::ranges::all_of(name, allowed))
      return std::string(name);
    return std::unexpected("That model's name isn't one Vorn can pass on.");
  }
  return std::unexpected(fmt::format("Vorn can't choose the model for {}.", kind_name(kind)));
}

std::string_view kind_name(std::string_view kind) { return agent_kind::name(agent_kind::parse_or_claude(kind)); }

std::vector<std::string> model_args(std::string_view kind, const std::optional<std::string>& model) {
  if (!model) return {};
  if (agent_kind::parse(kind) == agent_kind::Kind::codex) return {"-m", *model};
  if (agent_kind::parse(kind) == agent_kind::Kind::claude) return {"--model", *model};
  return {};
}

std::vector<router::Folder> folders(std::string_view home_in, const std::vector<std::string>& roots,
                                    const std::optional<std::string>& current) {
  std::vector<router::Folder> out;
  // The first reason given for a path wins: if the current folder is Downloads, it is listed once,
  // as "this". Paths are compared as text, with no links resolved and no check that they exist.
  const auto add = [&](std::string_view path, std::string_view why) {
    if (path.empty() || std::ranges::any_of(out, [&](const router::Folder& f) { return f.path == path; })) return;
    out.push_back({std::string(path), std::string(why)});
  };
  if (current && !text::is_blank(*current)) add(without_trailing_slashes(text::trim(*current)), "this");
  const std::string_view home = without_trailing_slashes(home_in);
  for (std::string_view place : {"Downloads", "Desktop", "Documents"}) add(fmt::format("{}/{}", home, place), place);
  for (const auto& root : roots) add(without_trailing_slashes(root), "a project");
  return out;
}

fs::path Prefs::path() { return settings::path().parent_path() / "tasks.json"; }

Prefs Prefs::load_from(const fs::path& at) {
  // A folder and a count per agent kind: a few hundred bytes.
  constexpr std::size_t kMostPrefsBytes = 1 << 20;
  const auto text = files::read(at, kMostPrefsBytes, files::Links::follow);
  if (!text) return {};
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return {};
  Prefs prefs;
  // `get` throws when a value has the wrong type. Any such value discards everything read so far,
  // so the result is never half a file.
  try {
    if (auto last = value->find("last_folder"); last != value->end() && !last->is_null())
      prefs.last_folder = last->get<std::string>();
    if (auto kinds = value->find("kinds"); kinds != value->end()) {
      if (!kinds->is_object()) return {};
      for (const auto& [kind, count] : kinds->items()) {
        // Refuses negative, fractional and text counts, and those above 4294967295, which the cast
        // below would cut down.
        if (!count.is_number_unsigned() || count.get<std::uint64_t>() > UINT32_MAX) return {};
        // Unknown kinds are kept, so the next save writes them back; `most_used` passes over them.
        prefs.kinds[kind] = count.get<std::uint32_t>();
      }
    }
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  return prefs;
}

std::string Prefs::text() const {
  nlohmann::ordered_json out;
  out["last_folder"] = last_folder ? nlohmann::ordered_json(*last_folder) : nlohmann::ordered_json();
  out["kinds"] = nlohmann::ordered_json::object();
  for (const auto& [kind, count] : kinds) out["kinds"][kind] = count;
  // The replace handler matters because a folder's name may not be valid UTF-8, and `dump` would
  // otherwise throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Prefs::save_to(const fs::path& at) const {
  std::error_code ec;
  if (at.has_parent_path()) fs::create_directories(at.parent_path(), ec);
  if (!ec) (void)atomic_file::write(at, text(), 0644);
}

void Prefs::noted(const std::string& folder, const std::string& kind) {
  last_folder = folder;
  ++kinds[kind];
}

std::optional<std::string> Prefs::most_used() const {
  std::optional<std::string> best;
  std::uint32_t most = 0;
  // The map runs in key order and only a larger count displaces the best, so "claude" 3 and
  // "codex" 3 give "claude". Testing `best` lets a known kind with count 0 be chosen.
  for (const auto& [kind, count] : kinds)
    if (known_kind(kind) && (!best || count > most)) {
      best = kind;
      most = count;
    }
  return best;
}

void note_use(const fs::path& path, const std::string& folder, const std::string& kind) {
  // Held from load to save. Otherwise two starts could both read a count of 4 and both write 5.
  std::lock_guard hold(internal::tasks_lock());
  Prefs prefs = Prefs::load_from(path);
  prefs.noted(folder, kind);
  prefs.save_to(path);
}

}  // namespace task
