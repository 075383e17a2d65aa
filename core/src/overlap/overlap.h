// Which agents edit the same files at the same time. For every pair of
// agents whose edits share a file (links resolved, so two spellings of one
// file meet), an overlap names the shared files, which of the two still
// has an unfinished edit of one, and the words that would ask each of them
// to leave those files alone. A pair keeps its id while it lasts and for
// 60 s after it ends; resolved paths are cached for 10 s.
//
//   overlap::Tracker tracker;
//   auto now = tracker.update({{"ada", ada_edits, "/w/app"}, {"bob", bob_edits, "/w/app"}}, clock.now());
//
// The service's one tracker is touched only under "overlaps lock"; its
// input is gathered beforehand under "sessions lock", never with both held.
// Everything returned is the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "question/question.h"
#include "session/sessions.h"

namespace overlap {

// One agent as the tracker sees it; agents are paired by name alone.
struct Agent {
  std::string name;
  std::vector<session::Edited> edits;
  std::optional<std::string> folder;
};

struct File {
  std::string name;  // the last path component
  std::string path;  // as shown to the person
  bool operator==(const File&) const = default;
};

// The words for `agent`.
struct Wait {
  std::string agent;
  std::string words;
  bool operator==(const Wait&) const = default;
};

struct Overlap {
  std::string id;                    // "ov-{prefix}-{n}"
  std::vector<std::string> agents;   // the two names, in byte order
  std::vector<File> files;           // in the first agent's order
  std::vector<std::string> pending;  // who has an unfinished edit of one
  std::vector<Wait> wait;            // for the first agent, then the second
  bool operator==(const Overlap&) const = default;
};

void to_json(nlohmann::json& out, const File& file);
void to_json(nlohmann::json& out, const Wait& wait);
void to_json(nlohmann::json& out, const Overlap& overlap);

// The low 24 bits of the nanoseconds since the epoch in lower-case hex;
// "0" before the epoch.
std::string prefix_of(clocks::Wall made);

class Tracker {
 public:
  Tracker();
  explicit Tracker(clocks::Wall made);

  // Every overlap among these agents now; the ids of pairs no longer
  // overlapping start their 60 s.
  std::vector<Overlap> update(const std::vector<Agent>& agents, clocks::Steady now);
  // The path's real form (or its nearest existing parent's, the rest
  // appended), through the cache.
  std::string resolve(const std::string& path, clocks::Steady now);

  const std::string& prefix() const { return prefix_; }

 private:
  struct Id {
    std::string text;
    std::optional<clocks::Steady> gone_since;
    std::uint64_t seen_in = 0;  // the update that last collected it
  };
  struct Real {
    std::string path;
    clocks::Steady at;
  };

  std::string id_for(const std::pair<std::string, std::string>& key, clocks::Steady now);

  std::string prefix_;
  std::map<std::pair<std::string, std::string>, Id> ids_;
  std::unordered_map<std::string, Real> real_;
  std::uint64_t count_ = 0;
  std::uint64_t updates_ = 0;
};

// The file the waiting question asks to change ("~/" from the real home,
// relative to the folder), pending; none without one.
std::optional<session::Edited> waiting_edit(const std::optional<question::Question>& question,
                                            const std::optional<std::string>& folder,
                                            const env::Env& env = env::process());

// The edits with the waiting one marked pending, or added at the end.
std::vector<session::Edited> with_waiting(std::vector<session::Edited> edits,
                                          const std::optional<session::Edited>& waiting);

// The name and shown path of a shared file: relative to the root, else
// "~/" under the real home, else whole.
File shown(std::string_view path, const std::optional<std::string>& root, const env::Env& env = env::process());

// The path relative to the folder when it lies under it, else whole.
std::string from_folder(std::string_view path, const std::optional<std::string>& folder);

// The words asking an agent not to touch `files` while `other` edits them.
std::string wait_words(std::string_view other, const std::vector<std::string>& files);

}  // namespace overlap
