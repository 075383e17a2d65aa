/*
 * Keeps the facts of the voice keys in one constant table and runs the hold state machine on them.
 * A stored choice is found by its raw name, and the hold asks the chosen key whether it is down
 * and alone. Each event sets the phase before its order is returned, so the caller must carry out
 * every order to stay in step. A spoiled hold stays spent until the key's own release.
 */
#include "vornkit/voice/voice_key.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;

namespace {

struct KeyFacts {
  VoiceKey::Case key;
  std::string_view raw;
  std::uint16_t keyCode;
  std::uint64_t down;    // its flag among the event's modifier flags
  std::uint64_t others;  // the flags of every other modifier
  std::string_view name, menuName;
  bool translated;
};

// The function-key flag; the right keys by their device flags, since the
// plain Command and Option flags don't say which side is down.
constexpr std::array<KeyFacts, 3> kKeys{{
    {VoiceKey::fn, "fn", 63, 0x800000, 0x1E0000, "fn", "fn (🌐)", false},
    {VoiceKey::rightCommand, "rightCommand", 54, 0x10, 0xE0000 | 0x8, "right ⌘", "Right Command (⌘)", true},
    {VoiceKey::rightOption, "rightOption", 61, 0x40, 0x160000 | 0x20, "right ⌥", "Right Option (⌥)", true},
}};

// The case is the index, so the rows of kKeys must stand in the order of VoiceKey::Case.
const KeyFacts& facts(VoiceKey::Case key) { return kKeys[static_cast<std::size_t>(key)]; }

constexpr std::uint16_t kReturn = 36, kKeypadEnter = 76, kEscape = 53;

}  // namespace

std::optional<VoiceKey> VoiceKey::fromRawValue(std::string_view raw) {
  for (const auto& each : kKeys)
    if (each.raw == raw) return VoiceKey(each.key);
  return std::nullopt;
}

VoiceKey VoiceKey::chosen(const VornShared::UserDefaults& defaults) {
  auto stored = defaults.object(defaultsKey);
  // A stored value of another type counts as no choice; get_ref would throw on it.
  if (!stored || !stored->is_string()) return fn;
  return fromRawValue(stored->get_ref<const std::string&>()).value_or(fn);
}

std::expected<void, std::string> VoiceKey::choose(VoiceKey key, VornShared::UserDefaults& defaults) {
  return defaults.set(defaultsKey, std::string(key.rawValue()));
}

std::string_view VoiceKey::rawValue() const { return facts(value_).raw; }

std::uint16_t VoiceKey::keyCode() const { return facts(value_).keyCode; }

std::string VoiceKey::name() const {
  const auto& key = facts(value_);
  return key.translated ? L(key.name) : std::string(key.name);
}

std::string VoiceKey::menuName() const {
  const auto& key = facts(value_);
  return key.translated ? L(key.menuName) : std::string(key.menuName);
}

bool VoiceKey::isDown(std::uint64_t flags) const { return (flags & facts(value_).down) != 0; }

// With both Command keys held, flags 0x100018 contain 0x10, so right Command is down, but also 0x8
// from the left one, so it isn't alone. Caps Lock's 0x10000 is in no mask.
bool VoiceKey::isAlone(std::uint64_t flags) const { return isDown(flags) && (flags & facts(value_).others) == 0; }

VoiceKeyHold::Act VoiceKeyHold::flagsChanged(std::uint16_t keyCode, std::uint64_t flags) {
  if (keyCode != key.keyCode()) {
    // Another modifier pressed or released spoils the hold.
    switch (phase) {
      case Phase::waiting:
        phase = Phase::spent;
        return Act::stopWaiting;
      case Phase::listening:
        phase = Phase::spent;
        return Act::cancel;
      case Phase::idle:
      case Phase::spent:
        return Act::none;
    }
  }
  // Only the chosen key's own events get this far, and its flag tells press from release. A
  // release ends any phase, spent included.
  if (!key.isDown(flags)) {
    Phase was = phase;
    phase = Phase::idle;
    if (was == Phase::waiting) return Act::stopWaiting;
    if (was == Phase::listening) return Act::finish;
    return Act::none;
  }
  if (phase == Phase::idle) {
    bool alone = key.isAlone(flags);
    // Pressed on top of another modifier, the key is spent at once: letting go of that modifier
    // later starts no wait.
    phase = alone ? Phase::waiting : Phase::spent;
    return alone ? Act::wait : Act::none;
  }
  return Act::none;
}

VoiceKeyHold::Act VoiceKeyHold::keyDown(std::uint16_t keyCode) {
  switch (phase) {
    case Phase::waiting:
      phase = Phase::spent;
      return Act::stopWaiting;
    case Phase::listening:
      // Return, Enter and Escape belong to the panel while the person talks.
      if (keyCode == kReturn || keyCode == kKeypadEnter || keyCode == kEscape) return Act::none;
      phase = Phase::spent;
      return Act::cancel;
    case Phase::idle:
    case Phase::spent:
      return Act::none;
  }
  return Act::none;
}

VoiceKeyHold::Act VoiceKeyHold::waited(std::uint64_t flags) {
  if (phase != Phase::waiting) return Act::none;
  // The flags are checked again here, so a release or a modifier that brought no event still
  // prevents listening.
  if (!key.isDown(flags)) {
    phase = Phase::idle;
    return Act::none;
  }
  if (!key.isAlone(flags)) {
    phase = Phase::spent;
    return Act::none;
  }
  phase = Phase::listening;
  return Act::listen;
}

}  // namespace VornKit
