// Moving an agent from the person's own pane server into the service's own
// instance: wait until it is free, find its conversation, resume it in a
// new workspace of ours, then end the old copy (Mistral Vibe's old copy is
// ended first, as two of them can't share a conversation). The move record
// ("moves lock") tells the app how it stands; every failure leaves one
// "failed" record with its sentence. Runs on a thread of its own.
#pragma once

#include <string>

#include "service/service.h"

namespace service {

// The move thread's body, for the agent `name` of origin "yours".
void run_move(Service service, std::string name);

}  // namespace service
