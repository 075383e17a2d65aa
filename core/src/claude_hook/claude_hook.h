// Claude Code's permission hook, both ends and its place in Claude Code's
// settings. Claude Code runs `wendle hook claude-permission --socket <path>`
// before it shows a permission dialog; the client (`wait::client`) passes
// the request to the hook socket of the running service, whose server
// (`wait::serve`, `wait::one`) makes it the question of the outside
// agent's inbox entry and waits for the person's answer, which goes back
// as the hook's decision. Requests of agents the outside-agent watcher
// doesn't know get no decision, and Claude Code asks in its own terminal.
// Installing, finding and removing the hook entry: claude_hook/install.h.
//
// Locks: the waiting requests sit behind "hook lock", held for one map
// operation and never while another lock is taken; "inbox lock" may be
// held while "hook lock" is taken, never the reverse. The server has one
// accept thread and one thread per waiting request.
#pragma once

#include "claude_hook/install.h"
#include "claude_hook/wait.h"
