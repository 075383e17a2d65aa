/*
 * Plays a typed line as one hold of the voice key, reads the words as a command and carries it out
 * on the app model. Control runs from say to heard, which settles whether the words are a "go", a
 * follow-up or a new command, and then to act or send. Words meant for an agent are parked in
 * waiting_ and leave only through a later "go". serviceAsked_ goes with them and marks that the
 * next "go" must carry the confirmation. Replies to previews and sends arrive in callbacks that
 * write this same state, so a Voice has to outlive its requests.
 */
#include "voice.h"

#include "say.h"

#include "vornkit/agents/agent_replies.h"
#include "vornkit/inbox/held.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include "base/utf8/utf8.h"

#include <fmt/format.h>

#include <array>

namespace VornApp {

using VornShared::L;

using VornKit::AgentsModel;
using VornKit::AppModel;
using VornKit::Speaking;
using VornKit::VoiceCommand;
using VornKit::VoiceKey;
using VornKit::VoiceKeyHold;

namespace {

// The modifier flags a keyboard reports while the key is held alone: the
// function-key flag, or the Command or Option flag with the right key's device flag.
std::uint64_t heldAlone(VoiceKey key) {
  switch (key) {
    case VoiceKey::fn:
      return 0x800000;
    case VoiceKey::rightCommand:
      return 0x100000 | 0x10;
    case VoiceKey::rightOption:
      return 0x80000 | 0x40;
  }
  return 0;
}

// Inside Voice's methods the bare name say finds the member, so they reach the free say through
// this function.
void print(const std::string& line) { say("🎙 " + line); }

// Gives back a copy of the entry, which stays usable however the model's rows change afterwards.
// It is empty once no row has that id.
std::optional<VornShared::Entry> row(const AppModel& model, const std::string& id) {
  for (auto& entry : model.inboxModel().rows())
    if (entry.id() == id) return entry;
  return std::nullopt;
}

}  // namespace

void Voice::say(AppModel& model, const std::string& words) {
  const VoiceKey key = hold_.key;
  const std::uint64_t down = heldAlone(key);
  // Pressed, held past the delay, released: the recogniser's words come with the release.
  if (hold_.flagsChanged(key.keyCode(), down) != VoiceKeyHold::Act::wait ||
      hold_.waited(down) != VoiceKeyHold::Act::listen) {
    // Lets go of the key, so the failed hold doesn't leave it down for the next say.
    hold_.flagsChanged(key.keyCode(), 0);
    return print(L("The %@ key didn't start listening.", {key.name()}));
  }
  print(L("listening while %@ is held…", {key.name()}));
  // The words are read only when the release finishes a listening hold; with any other result they
  // are dropped.
  if (hold_.flagsChanged(key.keyCode(), 0) != VoiceKeyHold::Act::finish) return;
  heard(model, words);
}

void Voice::heard(AppModel& model, const std::string& words) {
  // Takes the parked words out at once, so each utterance uses them up. Unless a later step parks
  // something again, saying anything but "go" drops them, and a "go" can't send the same words
  // twice.
  auto waiting = std::exchange(waiting_, std::nullopt);
  if (Speaking::isGo(words)) {
    if (!waiting) return print(L("Nothing waits for a “go”."));
    // A second "go" answers the service's own question about it.
    waiting->confirm = std::exchange(serviceAsked_, false);
    return send(model, std::move(*waiting));
  }
  // Other words than "go" withdraw the pending confirmation too; otherwise a later message would
  // go out already confirmed.
  serviceAsked_ = false;
  const auto rows = model.inboxModel().rows();
  // While words wait for a "go", more words are for the same agent, even when they name another.
  if (waiting && waiting->spoken)
    if (auto to = std::ranges::find(rows, waiting->to, &VornShared::Entry::target); to != rows.end())
      return act(model, Speaking::followUp(words, *to, rows), words);
  act(model, Speaking::command(words, rows, model.inboxModel().selection.get()), words);
}

void Voice::act(AppModel& model, const VoiceCommand& command, const std::string& words) {
  // Rows may have changed since the command was read, so each branch that names an agent looks it
  // up again and does nothing more if it is gone.
  auto entryFor = [&](const std::string& id) {
    auto entry = row(model, id);
    if (!entry) print(L("That agent isn't listed any more."));
    return entry;
  };
  if (const auto* answer = std::get_if<VoiceCommand::answer>(&command.value)) {
    auto entry = entryFor(answer->agent);
    if (!entry) return;
    // An answer that needs a real key press is turned down by voice, and nothing reaches the
    // inbox. The question is read unchecked, so an answer command must name an entry that has one.
    if (Speaking::needsKeyPress(*entry->question, answer->key)) return print(std::string(Speaking::needsKeyWords));
    model.inboxModel().answer(*entry, answer->key, std::nullopt, words);
  } else if (const auto* typed = std::get_if<VoiceCommand::typed>(&command.value)) {
    if (auto entry = entryFor(typed->agent)) model.inboxModel().answer(*entry, typed->key, typed->text, words);
  } else if (const auto* ticks = std::get_if<VoiceCommand::ticks>(&command.value)) {
    if (auto entry = entryFor(ticks->agent))
      for (auto key : ticks->keys) model.inboxModel().toggle(*entry, key);
  } else if (const auto* submit = std::get_if<VoiceCommand::submit>(&command.value)) {
    if (auto entry = entryFor(submit->agent)) model.inboxModel().submit(*entry, words);
  } else if (const auto* message = std::get_if<VoiceCommand::message>(&command.value)) {
    // Words typed into an agent go only once the person says "go".
    if (auto entry = entryFor(message->agent)) {
      print(L("“%@” would go to %@. Say “go” to send it.", {message->text, shownName(*entry)}));
      waiting_ = AgentsModel::Sending{.text = message->text, .to = entry->target, .spoken = true};
    }
  } else if (const auto* request = std::get_if<VoiceCommand::request>(&command.value)) {
    // The callback keeps its own copy of the text, because command is only borrowed for the length
    // of this call. Nothing is parked until the preview names an agent, so a "go" said before then
    // doesn't find this request.
    model.agentsModel().preview(
        request->text, [this, text = request->text](AppModel::Outcome<VornKit::RoutePreview> preview) {
          if (!preview) return print(preview.error().errorDescription());
          if (!preview->suggestion) return print(L("No agent to send “%@” to.", {text}));
          print(L("“%@” would go to %@. Say “go” to send it.", {text, *preview->suggestion}));
          waiting_ = AgentsModel::Sending{.text = text, .to = *preview->suggestion, .spoken = true};
        });
  } else if (const auto* unmatched = std::get_if<VoiceCommand::unmatched>(&command.value)) {
    if (auto entry = entryFor(unmatched->agent)) print(L("Nothing said fits what %@ asks.", {shownName(*entry)}));
  } else {
    print(L("Nothing to do."));
  }
}

void Voice::send(AppModel& model, AgentsModel::Sending sending) {
  // The callback holds a copy of what was sent so that it can be parked again if the service wants
  // a confirmation. After an error nothing is parked, and the words have to be said anew.
  model.agentsModel().send(sending, [this, sending](AppModel::Outcome<VornKit::SendOutcome> sent) {
    if (!sent) return print(sent.error().errorDescription());
    if (sent->outcome == "needs_confirm") {
      waiting_ = sending;
      serviceAsked_ = true;
    }
    print(sent->message ? VornShared::CoreWords::say(*sent->message) : L("Sent to %@.", {sending.to}));
  });
}

}  // namespace VornApp
