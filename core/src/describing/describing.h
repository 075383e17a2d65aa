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
//
// The rules that describe an entry from what a refresh found are
// describing/described.h.
#pragma once

#include <memory>

#include "parts/kept.h"
#include "parts/parts.h"

namespace describing {

using parts::Found;
using parts::Parts;

// One refresh over the inbox's entries as they are now.
void refresh_kept(Parts& parts);
// Starts the keeper on a thread of its own.
void keep_descriptions(Parts parts);
// What the listing describes from: the last refresh's, made first on this
// thread when no keeper runs.
std::shared_ptr<const Found> kept_found(Parts& parts);

}  // namespace describing
