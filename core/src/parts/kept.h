// The agents' descriptions kept for the app's listing, so it reads memory
// only: what one refresh found for each listed entry (transcript summary,
// project and branch, task words, part of a split goal) and the overlaps,
// and the listing's entries made from them as far as the clock doesn't
// move them. A refresh replaces it whole under "kept lock", held only to
// swap a pointer, never across I/O; `describing` is the keeper that
// refreshes it.
#pragma once

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_view/agent_view.h"
#include "conductor/conductor.h"
#include "elsewhere/elsewhere.h"
#include "inbox/inbox.h"
#include "session/project.h"
#include "session/session.h"

namespace parts {

// What one description reads besides the entry itself.
struct Facts {
  std::optional<session::Summary> summary;
  bool talk_waits = false;                  // a message of this agent waits for the person
  std::optional<session::Project> project;  // none without a folder
  std::optional<std::string> branch;
  std::optional<agent_view::TaskWords> task;  // of the agent's newest task, when its summary has no request
  std::optional<conductor::Mark> mark;
  std::optional<elsewhere::Known> known;  // agents outside the pane servers only
  bool operator==(const Facts&) const = default;
};

using PaneKey = std::pair<panex::Origin, std::string>;

// What one refresh found; `talk_waits` is left to the listing.
struct Found {
  std::map<PaneKey, Facts> facts;
  nlohmann::json overlaps = nlohmann::json::array();
  bool operator==(const Found&) const = default;
};

// An entry's JSON object as wire text, cut where the members the clock
// moves go ("quiet_since", "stuck" and "waited_ms", in key order, each
// piece ending with the next one's key): a listing writes the pieces with
// those values between them. `head_unallowed` is the first piece without
// the "allowed" member, for when its 60 s are past.
struct WireEntry {
  std::array<std::string, 4> pieces;
  std::optional<std::string> head_unallowed;  // none: it has no "allowed"
};

// The listing's entries as far as they stay until a change
// (describing::settled), encoded, without the members the clock moves,
// with what they were made from: the inbox's listing, a refresh's findings
// and the agents whose message waits on the person. `facts` point into
// `found`.
struct Settled {
  std::shared_ptr<const inbox::Listing> listing;
  std::shared_ptr<const Found> found;
  std::set<std::string, std::less<>> talk_senders;
  std::vector<const Facts*> facts;
  std::vector<std::shared_ptr<const WireEntry>> entries;
  std::size_t bytes = 0;  // about what the entries take written
};

class Kept {
 public:
  // What the last refresh found; a refresh replaces it whole, so a
  // reader's copy never changes under it. One that found the same leaves
  // it in place, and with it the listing's entries made from it.
  std::shared_ptr<const Found> found();
  void replace(Found fresh);

  // The last listing's settled entries, none before the first; a listing
  // that finds them made from other parts makes and keeps its own.
  std::shared_ptr<const Settled> settled();
  void keep_settled(std::shared_ptr<const Settled> made);
  // Held by the one listing that makes them anew, so that the listings
  // arriving meanwhile don't each make the same at once; tried, not
  // waited for. Held across no I/O.
  std::unique_lock<std::mutex> settling() { return std::unique_lock(settling_, std::try_to_lock); }

  // Asks the keeper for a refresh; false when no keeper runs.
  bool nudge();
  // Marks the keeper as running.
  void keep();
  // Waits for a nudge and takes it.
  void wait_for_nudge();

 private:
  std::mutex mutex_;
  std::condition_variable nudged_;
  std::shared_ptr<const Found> found_ = std::make_shared<const Found>();
  std::shared_ptr<const Settled> settled_;
  std::mutex settling_;
  bool kept_ = false;
  bool due_ = false;
};

// The entry's facts in `found`, valid while `found` is; empty ones when it
// has none yet.
const Facts& facts_of(const Found& found, const inbox::Entry& entry);

}  // namespace parts
