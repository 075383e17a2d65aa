// Agents' conversations as the app words them: titles, times, states, turn
// counts and outcomes; the introduction shown the first time; and two
// watchers that pick the messages that newly arrived and the threads that
// newly ended. Plain values, each owned by one caller.
#pragma once

#include "vornkit/sounds/sound_gate.h"
#include "vornshared/codable/date.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/talk.h"
#include "vornshared/runtime/user_defaults.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

// The reply of "talk.ask".
struct TalkStarted {
  std::string thread;
  bool operator==(const TalkStarted&) const = default;
};

inline auto json_record(const TalkStarted*) {
  return json::record("TalkStarted", json::required("thread", &TalkStarted::thread));
}

// The thread hasn't come to an end.
inline bool goingOn(const VornShared::TalkThread& thread) { return thread.resolved != true; }

namespace TalkWords {

inline constexpr std::size_t outcomeChars = 64;

std::string title(const VornShared::TalkMessage& message);
std::string ago(std::uint64_t at, VornShared::Date now);
std::string subtitle(const VornShared::TalkMessage& message, VornShared::Date now);
std::string meta(const VornShared::TalkMessage& message, const std::string& clock);
// When the receiver gets the message, and, for a question, where its reply goes.
std::string when(const VornShared::TalkMessage& message, const std::optional<VornShared::Entry>& receiver,
                 bool repliesFree);
std::string turns(const VornShared::TalkThread& thread, std::uint32_t limit);
// How a finished thread ended; none while it goes on.
std::optional<std::string> outcome(const VornShared::TalkThread& thread);
// A finished thread folds away an hour after its last message.
bool folds(const VornShared::TalkThread& thread, VornShared::Date now);
std::string tail(const VornShared::TalkThread& thread);
std::string summary(const VornShared::TalkThread& thread);
// The first sentence of an answer or note worth showing, at most outcomeChars characters.
std::optional<std::string> excerpt(std::string_view text);

}  // namespace TalkWords

namespace TalkIntro {

inline constexpr std::string_view key = "talkExplained";

bool due(const VornShared::UserDefaults& defaults);
void shown(VornShared::UserDefaults& defaults);
std::string words(std::optional<VornShared::TalkLevel> level);

}  // namespace TalkIntro

// Threads that came to an end since the last call; the first call takes a baseline.
struct TalkEndings {
  std::set<std::string> seen;
  bool started = false;

  std::vector<VornShared::TalkThread> ended(const std::vector<VornShared::TalkThread>& threads);
  // Endings are shown only with no focus mode on and quiet hours letting everything through.
  static bool shows(const SoundSilence& silence);
  bool operator==(const TalkEndings&) const = default;
};

// Messages that arrived since the last call; the first call takes a baseline.
struct TalkWatch {
  std::set<std::uint64_t> seen;
  bool started = false;

  std::vector<VornShared::TalkMessage> arrived(const std::vector<VornShared::TalkMessage>& messages);
  bool operator==(const TalkWatch&) const = default;
};

}  // namespace VornKit
