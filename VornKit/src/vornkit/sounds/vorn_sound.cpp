/*
 * Keeps the facts about each sound in one table, from which the lookups by sound and by resource
 * name are answered. SoundGate builds on the rank and the alert flag.
 */
#include "vornkit/sounds/vorn_sound.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;

namespace {

struct SoundFacts {
  VornSound sound;
  std::string_view raw;
  const char* name;
  int rank;
  bool alert;
};

// Rows must stand in the order of the enum, because facts() uses the enum value as the index:
// listenStop is 5 and finds row 5. Reordering either one alone would swap names, ranks and alert
// flags without a compile error.
constexpr std::array<SoundFacts, 7> kSounds{{
    {VornSound::needsYou, "vorn-needs-you", "Needs you", 2, true},
    {VornSound::done, "vorn-done", "Finished", 1, true},
    {VornSound::sent, "vorn-sent", "Answer sent", 0, false},
    {VornSound::undo, "vorn-undo", "Answer taken back", 0, false},
    {VornSound::listenStart, "vorn-listen-start", "Listening", 0, false},
    {VornSound::listenStop, "vorn-listen-stop", "Stopped listening", 0, false},
    {VornSound::pop, "vorn-pop", "Lip appears", 0, true},
}};

const SoundFacts& facts(VornSound sound) { return kSounds[static_cast<std::size_t>(sound)]; }

}  // namespace

std::string_view rawValue(VornSound sound) { return facts(sound).raw; }

// Searches by name, so it doesn't depend on row order.
std::optional<VornSound> vornSound(std::string_view raw) {
  for (const auto& known : kSounds)
    if (known.raw == raw) return known.sound;
  return std::nullopt;
}

std::string name(VornSound sound) { return L(facts(sound).name); }
int rank(VornSound sound) { return facts(sound).rank; }
bool isAlert(VornSound sound) { return facts(sound).alert; }

}  // namespace VornKit
