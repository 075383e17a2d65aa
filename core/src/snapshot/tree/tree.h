// Folder trees as the snapshot store and undo see them: a walk into a
// sorted map from relative paths to what each entry is, a copy into a
// snapshot by clones, a comparison of two maps into added, edited and
// deleted paths, and the folding of that list for people.
//
// No state, no lock; every call reads the file system afresh.
//
//   auto before = tree::walk(copy, std::nullopt, false);
//   auto after = tree::walk(live, std::nullopt, false);
//   auto shown = tree::folded(tree::compare(*before, *after, copy, live));
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace snapshot::tree {

// What one entry is, from its own status (links not followed).
struct Kind {
  struct Folder {
    unsigned mode = 0;  // permission bits (mode AND 07777)
  };
  struct File {
    unsigned mode = 0;
    std::uint64_t size = 0;
    __int128 mtime_ns = 0;  // nanoseconds since the epoch
  };
  struct Link {
    std::filesystem::path target;  // empty when it can't be read
  };
  struct Other {};
  std::variant<Folder, File, Link, Other> is;

  bool folder() const { return std::holds_alternative<Folder>(is); }
};

// Relative paths, ordered by their components; the walked folder itself is
// not in the map.
using Map = std::map<std::filesystem::path, Kind>;

// Why a walk or a copy stopped.
struct Stop {
  enum class Case { TooMany, OnlyInCloud, NoClones, Failed };
  Case is = Case::Failed;
  std::string text;  // OnlyInCloud: the relative path shown; Failed: what failed

  // The sentence for the person; `limit` fills the too-many one.
  std::string words(std::uint64_t limit) const;
};

enum class ChangeKind { added, edited, deleted };

struct Change {
  std::string path;  // relative, in shown form
  ChangeKind change = ChangeKind::edited;
  bool operator==(const Change&) const = default;
};
// {"path": text, "change": "added" | "edited" | "deleted"}.
void to_json(nlohmann::ordered_json& out, const Change& change);
void to_json(nlohmann::json& out, const Change& change);

// The map of `folder`; past `limit` entries it stops with TooMany. With the
// cloud test on, an entry whose content is only in the cloud stops it.
std::expected<Map, Stop> walk(const std::filesystem::path& folder, std::optional<std::uint64_t> limit, bool cloud_test);
// Only whether `walk` with the limit and the cloud test would stop.
std::optional<Stop> survey(const std::filesystem::path& folder, std::uint64_t limit);
// Copies `from` into `to` (created with its parents) by clones.
std::optional<Stop> take(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t limit);

// One clone of a file or link; the target must not exist.
std::expected<void, std::error_code> clone(const std::filesystem::path& source, const std::filesystem::path& target);
bool same_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// "the folder" for the empty path, else the components joined with "/",
// undecodable bytes replaced.
std::string shown(const std::filesystem::path& relative);

// Whether two entries at one path count as the same (folder modes aside;
// a file's content is read only when its time changed).
bool same(const Kind& before, const Kind& after, const std::filesystem::path& before_file,
          const std::filesystem::path& after_file);

std::vector<Change> compare(const Map& before, const Map& after, const std::filesystem::path& before_folder,
                            const std::filesystem::path& after_folder);
// Walks both folders fully; a failed walk gives its words.
std::expected<std::vector<Change>, std::string> changes(const std::filesystem::path& before_folder,
                                                        const std::filesystem::path& after_folder);
// One line for everything inside ".git", and an added or deleted folder's
// line covering what it held.
std::vector<Change> folded(const std::vector<Change>& changes);

}  // namespace snapshot::tree
