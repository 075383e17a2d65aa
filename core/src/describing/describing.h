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
// themselves, questions included, are the inbox's own, always current),
// never waiting on a file or a program: an entry the last refresh hadn't
// seen yet is listed without its facts until the refresh its nudge
// brings.
// The keeper refreshes on the listings' nudges, at most once per 200 ms
// however many clients ask, and only as things change (`Pace`): nobody
// listing, or nothing changing, no work and no wake-up but the nudge's. Without a keeper (tests, one-off
// tools) the listing refreshes itself first, so it always sees its own
// changes.
//
// The rules that describe an entry from what a refresh found are
// describing/described.h.
#pragma once

#include <memory>
#include <optional>

#include "parts/kept.h"
#include "parts/parts.h"

namespace describing {

using parts::Found;
using parts::Parts;

// What a nudge is worth: nothing while nothing may have changed; a
// refresh of what changed when the inbox did or an agent works (its
// transcript grows), every other entry keeping what it had; and every 5 s
// a whole one, for what changes outside the inbox (a branch switched, a
// task recorded), in which an agent that neither changed nor works keeps
// its conversation's facts: its processes and files are looked at again
// only when its entry changes (it appears, its program or state moves).
class Pace {
 public:
  enum class Refresh { none, changed, whole };
  Refresh due(const std::shared_ptr<const inbox::Listing>& listing, clocks::Steady now) const;
  void refreshed(Refresh refresh, std::shared_ptr<const inbox::Listing> listing, clocks::Steady now);
  // The listing of the last refresh, none before the first.
  const inbox::Listing* seen() const { return seen_.get(); }

 private:
  std::shared_ptr<const inbox::Listing> seen_;
  std::optional<clocks::Steady> whole_at_;
};

// One refresh over the inbox's entries as they are now. Given the listing
// of the refresh before, an entry that has not changed since and isn't at
// work keeps the facts that refresh found, those `around` it (project,
// branch, task, split goal, place) looked up again when asked.
void refresh_kept(Parts& parts, const inbox::Listing* unchanged_since = nullptr, bool around = false);
// Starts the keeper on a thread of its own.
void keep_descriptions(Parts parts);
// What the listing describes from: the last refresh's, made first on this
// thread when no keeper runs.
std::shared_ptr<const Found> kept_found(Parts& parts);
// Whether two readings of an entry agree but for how long it has waited,
// which moves on its own.
bool same_but_waited(const inbox::Entry& before, const inbox::Entry& now);

}  // namespace describing
