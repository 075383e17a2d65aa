// Moving agents into the service's own instance. From the person's own
// pane server: wait until it is free, find its conversation, resume it in
// a new workspace of ours, then end the old copy (Mistral Vibe's old copy
// is ended first, as two of them can't share a conversation). The move
// record ("moves lock") tells the app how it stands; every failure leaves
// one "failed" record with its sentence. Each move runs on a thread of its
// own. Agents outside the pane servers move through
// `moving/elsewhere_move/elsewhere_move.h`; restarting an agent of ours
// with the talk tools is `moving/rewire.h`.
#pragma once

#include <string>

#include "parts/parts.h"

namespace moving {

// The move thread's body, for the agent `name` of origin "yours".
void run_move(parts::Parts service, std::string name);

// Starts the move of the person's agent `name` on a thread of its own.
void start_move(parts::Parts service, std::string name);

// Starts the move of the agent `target` outside the pane servers on a
// thread of its own; it looks at the old process on this Mac.
void start_elsewhere_move(parts::Parts service, std::string target);

}  // namespace moving
