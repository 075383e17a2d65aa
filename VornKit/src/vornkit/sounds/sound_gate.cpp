/*
 * Picks at most one sound from those due and notices newly arrived questions. A candidate must
 * pass the person's mode and, if it is an alert, the silences; the highest rank left is then held
 * against what played within the window. Both the gate and the watch remember earlier calls, so
 * each needs one lasting instance.
 */
#include "vornkit/sounds/sound_gate.h"

#include <algorithm>
#include <chrono>

namespace VornKit {

namespace {

constexpr std::array<std::pair<SoundMode, std::string_view>, 3> kModes{
    {{SoundMode::all, "all"}, {SoundMode::needsYou, "needs-you"}, {SoundMode::off, "off"}}};

bool modeAllows(SoundMode mode, bool pop, VornSound sound) {
  switch (mode) {
    case SoundMode::all:
      // The pop switch counts in this mode alone; needsYou and off refuse the pop regardless.
      return sound != VornSound::pop || pop;
    case SoundMode::needsYou:
      return sound == VornSound::needsYou;
    case SoundMode::off:
      break;
  }
  return false;
}

}  // namespace

std::string_view rawValue(SoundMode mode) {
  for (auto [known, raw] : kModes)
    if (known == mode) return raw;
  return "all";
}

std::optional<SoundMode> soundMode(std::string_view raw) {
  for (auto [known, word] : kModes)
    if (word == raw) return known;
  return std::nullopt;
}

bool SoundSilence::quietLets(VornSound sound) const {
  switch (sound) {
    case VornSound::needsYou:
      return approvals(quiet);
    case VornSound::done:
    case VornSound::pop:
      return others(quiet);
    default:
      return true;
  }
}

std::optional<VornSound> SoundGate::choose(const std::vector<VornSound>& candidates, VornShared::Date now,
                                           const SoundSilence& silence) {
  // Goes first, so the check below sees recent sounds only: one played at 10.0 s no longer counts
  // at 12.0 s.
  std::erase_if(played_, [&](const Played& p) { return std::chrono::duration<double>(now - p.at).count() >= window; });
  std::optional<VornSound> pick;
  for (auto sound : candidates) {
    if (!modeAllows(mode, pop, sound)) continue;
    if (isAlert(sound) && (silence.isSilent() || !silence.quietLets(sound))) continue;
    // Strictly greater, so among equal ranks the earlier candidate wins: sent before undo plays
    // sent.
    if (!pick || rank(sound) > rank(*pick)) pick = sound;
  }
  if (!pick) return std::nullopt;
  // After done at 0 s, needsYou at 1 s still plays (2 over 1), but done at 1.5 s is dropped. A
  // dropped sound isn't recorded, so it doesn't lengthen the window, and no other candidate is
  // tried.
  bool drowned = std::any_of(played_.begin(), played_.end(),
                             [&](const Played& p) { return rank(p.sound) > rank(*pick) || p.sound == *pick; });
  if (drowned) return std::nullopt;
  played_.push_back({*pick, now});
  return pick;
}

bool QuestionWatch::arrived(const std::vector<VornShared::Entry>& entries) {
  // Built afresh on each look, so an entry that stopped needing the person is forgotten and counts
  // as new if it returns.
  std::map<std::string, VornShared::Question> nowAsking;
  std::set<std::string> nowBlocked;
  bool came = false;
  for (const auto& entry : entries) {
    if (!entry.needsYou) continue;
    auto id = entry.id();
    if (!entry.question) {
      if (!blocked.contains(id)) came = true;
      nowBlocked.insert(id);
      continue;
    }
    const auto& question = *entry.question;
    auto before = asking.find(id);
    // The same question id, or a form before and after, is no arrival. An entry that was blocked
    // and now has a parsed question is one, since only `asking` is searched.
    bool same = before != asking.end() &&
                (before->second.id == question.id || (before->second.ask.has_value() && question.ask.has_value()));
    if (!same) came = true;
    nowAsking.insert_or_assign(id, question);
  }
  asking = std::move(nowAsking);
  blocked = std::move(nowBlocked);
  bool answer = came && started;
  started = true;
  return answer;
}

}  // namespace VornKit
