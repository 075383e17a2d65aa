// The terminal stand-in's side of agents talking to each other: "talk"
// shows the talk book (the messages waiting for the person, the threads
// with their turns and outcomes, the notes, the allowed pairs) and its
// actions decide a waiting message, ask one agent something on another's
// behalf, stop, resume or dismiss a thread, take an allowed pair back, add
// a note and clear the book. New waiting messages and threads that ended
// are said as they come. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include "vornkit/agents/talk_words.h"
#include "vornkit/app_model/app_model.h"

#include <span>
#include <string>

namespace VornApp {

// The talk rows of the command table.
std::span<const Command> talkCommands();

// Says what newly waits for the person and what newly ended, after each poll.
struct TalkNotices {
  VornKit::TalkWatch arrived;
  VornKit::TalkEndings endings;

  void after(const VornKit::AppModel& model);
};

}  // namespace VornApp
