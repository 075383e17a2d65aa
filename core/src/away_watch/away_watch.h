// The away watch: every 2 s, a look at each listed agent (what it does
// now, the question it waits on or the talk message of its that waits for
// the person, what it last said) and the tasks that finished since, written
// into the away log (away/), on a thread of its own. The looks are made
// first from the inbox's shared listing, taken under "inbox lock" alone,
// and the talk book's waiting messages, under "talk lock" alone; the tasks
// are recapped each under their own locks; then the log is taken for the
// whole sweep. 2 s keeps the away summary to the moment the person left; a
// sweep costs a recap of each task not yet in the log and the transcript
// summary only of an agent whose turn just ended. Each agent's project is
// the one the description keeper found, looked up only for an agent it
// hasn't described yet.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "away/away.h"
#include "inbox/inbox.h"
#include "parts/parts.h"
#include "talk/records.h"

namespace away_watch {

// The agents the watch looks at: the inbox's listed entries, shared.
std::shared_ptr<const inbox::Listing> watched(parts::Parts& service);
// The talk messages that wait for the person's approval.
std::vector<talk::Message> talk_waiting(parts::Parts& service);
// What the away log is told of each entry: it asks too while a talk
// message it sent waits, with that message's text when no question shows;
// its project from `found`, the description keeper's findings.
std::vector<away::Look> looks(const std::vector<inbox::Entry>& entries, const std::vector<talk::Message>& waiting,
                              const parts::Found& found);
// The done tasks that name an agent, from their recaps and records, but
// those whose finish the log already holds (`told`).
std::vector<away::TaskDone> done_tasks(parts::Parts& service, const std::vector<std::string>& ids,
                                       const std::set<std::string>& told);
// One sweep into the away log.
void look_away(parts::Parts& service);

// Starts the away watch: a sweep every 2 s on a thread of its own.
void watch_away(parts::Parts& service);

}  // namespace away_watch
