// The away watch: every 2 s, a look at each listed agent (what it does
// now, the question it waits on, what it last said) written into the away
// log (away/), on a thread of its own. The looks are made first from the
// inbox's shared listing, taken under "inbox lock" alone, then the log is
// taken for the whole sweep. 2 s keeps the away summary to the moment the
// person left; a sweep costs a look up each agent's folder for its project
// (a few file checks each), the task list, and the transcript summary only
// of an agent whose turn just ended.
#pragma once

#include <memory>
#include <vector>

#include "away/away.h"
#include "inbox/inbox.h"
#include "parts/parts.h"

namespace away_watch {

// The agents the watch looks at: the inbox's listed entries, shared.
std::shared_ptr<const inbox::Listing> watched(parts::Parts& service);
// What the away log is told of each.
std::vector<away::Look> looks(const std::vector<inbox::Entry>& entries);
// One sweep into the away log.
void look_away(parts::Parts& service);

// Starts the away watch: a sweep every 2 s on a thread of its own.
void watch_away(parts::Parts& service);

}  // namespace away_watch
