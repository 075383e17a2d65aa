// The agents' descriptions kept current in the background, so the app's
// listing reads memory only: each listed entry's transcript summary, its
// project and branch, its task's words and its part of a split goal, and
// which agents edit the same files (paths resolved, under "overlaps
// lock"). A refresh gathers them for the inbox's entries (the
// sessions cache under "sessions lock", entry by entry; the files outside
// any lock) and swaps them in under "kept lock", which is held only to
// copy a map in or out, never across I/O.
//
// With the keeper running (`keep_descriptions`, in `serve`), a listing
// only nudges it and describes from the last refresh (the entries
// themselves, questions included, are the inbox's own, always current).
// The keeper refreshes on the listings' nudges, at most once per 200 ms
// however many clients ask, and waits otherwise: nobody listing, no work. Without a keeper (tests, one-off tools) the listing
// refreshes itself first, so it always sees its own changes.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inbox/inbox.h"
#include "service/internal/described.h"
#include "session/session.h"

namespace service {

using PaneKey = std::pair<panex::Origin, std::string>;

// What one refresh found; `talk_waits` is left to the listing.
struct Found {
  std::map<PaneKey, Facts> facts;
  nlohmann::json overlaps = nlohmann::json::array();
};

class Kept {
 public:
  // What the last refresh found; a refresh replaces it whole, so a
  // reader's copy never changes under it.
  std::shared_ptr<const Found> found();
  void replace(Found fresh);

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
  bool kept_ = false;
  bool due_ = false;
};

// One refresh over the inbox's entries as they are now.
void refresh_kept(Service& service);
// What the listing describes from: the last refresh's, made first on this
// thread when no keeper runs.
std::shared_ptr<const Found> kept_found(Service& service);
// The entry's facts in it, valid while `found` is; empty ones when it has
// none yet.
const Facts& facts_of(const Found& found, const inbox::Entry& entry);

}  // namespace service
