// Talking to the terminal stand-in. It has no microphone and sees no
// modifier keys, so a typed "say …" line is what the recogniser heard while
// the person held the voice key: the hold is played with the chosen key's
// own key code and modifier flags, then the words are read and acted on
// through the app model like a spoken command (answers wait out the undo
// window; words for an agent wait for a "go"). Lives on the main queue
// with the model.
#pragma once

#include "port.h"
#include "vornkit/app_model/app_model.h"
#include "vornkit/voice/speaking.h"
#include "vornkit/voice/voice_key.h"

#include <optional>
#include <string>

namespace VornApp {

class Voice {
 public:
  explicit Voice(VornKit::VoiceKey key) : hold_(key) {}

  // One hold of the voice key with these words heard.
  void say(VornKit::AppModel& model, const std::string& words);
  // Holds this key from now on.
  void use(VornKit::VoiceKey key) { hold_ = VornKit::VoiceKeyHold(key); }
  VornKit::VoiceKey key() const { return hold_.key; }

 private:
  void heard(VornKit::AppModel& model, const std::string& words);
  void act(VornKit::AppModel& model, const VornKit::VoiceCommand& command, const std::string& words);
  void send(VornKit::AppModel& model, VornKit::AgentsModel::Sending sending);

  VornKit::VoiceKeyHold hold_;
  // What waits for a "go": a request or a message to an agent.
  std::optional<VornKit::AgentsModel::Sending> waiting_;
  // The service asked to confirm it: the next "go" sends it confirmed.
  bool serviceAsked_ = false;
};

}  // namespace VornApp
