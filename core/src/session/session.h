// Agents' session files and transcripts as the service reads them:
//   session/locate.h      which session belongs to an agent in a pane;
//   session/transcript.h  the parsed conversation and the chat records;
//   session/sessions.h    the cache of conversations and the summary;
//   session/project.h     the project and branch of a working folder.
// The readers of the other kinds' own files:
//   session/vibe.h, session/grok.h and session/opencode.h, whose commands
//   read a copy of OpenCode's store (session/opencode_copy.h), paced while
//   the store keeps changing (session/opencode_pace.h).
//
// The service's one `session::Sessions` lives behind "sessions lock",
// held only to copy a pane's part out and to merge the read back:
//   session::read_shared(*sessions, flocket, pane, kind, cwd,
//                        [](session::Sessions& s, const session::Read& read) { return s.summary(read); });
#pragma once

#include "session/locate.h"
#include "session/project.h"
#include "session/sessions.h"
#include "session/transcript.h"
