// The modifier key the person holds to talk, kept in the app's preferences
// under "voiceKey", and the small state machine that turns the key events
// the app's executable sees into orders: start the short wait, listen,
// finish, cancel. Holding the key alone for a quarter of a second listens;
// any other key or modifier spoils the hold until the key is released.
// `VoiceKeyHold` keeps no timer and does no input or output: the caller
// runs the wait and the recogniser. Values; use them on one thread.
//
//   VoiceKeyHold hold(VoiceKey::chosen(defaults));
//   if (hold.flagsChanged(event.keyCode, event.flags) == VoiceKeyHold::Act::wait) startTimer(VoiceKeyHold::delay);
#pragma once

#include "vornshared/runtime/user_defaults.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace VornKit {

// A Swift enumeration with members: the cases are a nested enum that the
// type converts to and from.
class VoiceKey {
 public:
  enum Case { fn, rightCommand, rightOption };

  static constexpr std::string_view defaultsKey = "voiceKey";

  constexpr VoiceKey(Case value) : value_(value) {}
  constexpr operator Case() const { return value_; }

  static constexpr std::array<Case, 3> allCases() { return {fn, rightCommand, rightOption}; }
  static std::optional<VoiceKey> fromRawValue(std::string_view raw);
  // The stored choice; fn when nothing, or nothing known, is stored.
  static VoiceKey chosen(const VornShared::UserDefaults& defaults);
  static std::expected<void, std::string> choose(VoiceKey key, VornShared::UserDefaults& defaults);

  std::string_view rawValue() const;
  std::string_view id() const { return rawValue(); }
  // The virtual key code of the key.
  std::uint16_t keyCode() const;
  // The short form used inside sentences, and the form shown in a menu.
  std::string name() const;
  std::string menuName() const;
  bool isDown(std::uint64_t flags) const;
  // Down, with no other modifier down.
  bool isAlone(std::uint64_t flags) const;

 private:
  Case value_;
};

class VoiceKeyHold {
 public:
  enum class Phase { idle, waiting, listening, spent };
  enum class Act { none, wait, stopWaiting, listen, finish, cancel };

  static constexpr double delay = 0.25;  // seconds

  explicit VoiceKeyHold(VoiceKey key) : key(key) {}

  // Every modifier-flags event, with its key code and flags.
  Act flagsChanged(std::uint16_t keyCode, std::uint64_t flags);
  // Every key-down event.
  Act keyDown(std::uint16_t keyCode);
  // `delay` after a `wait` that no `stopWaiting` followed, with the flags then.
  Act waited(std::uint64_t flags);

  bool isListening() const { return phase == Phase::listening; }

  VoiceKey key;
  Phase phase = Phase::idle;
};

}  // namespace VornKit
