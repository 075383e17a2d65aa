/*
 * Carries the typed iPhone commands to the phone link and prints what the link reports back. Most
 * handlers first ask linked() for the link, which says so and gives null when the app has none,
 * then call the link with a closure that prints once the work is done. Those closures read the
 * phase, invite or outcome afresh when they run, as these may have changed since the command was
 * typed. Asks, answers and pairings that start on a phone come through the hooks set by
 * tellPhoneLines. PhonePushes stands apart: it compares the quiet hours with what the room was
 * last told.
 */
#include "phone.h"

#include "command.h"
#include "say.h"
#include "vornkit/agents/talk_words.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornshared/words/unicode_text.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

namespace VornApp {

using VornShared::L;

std::string pairingAsk(const VornShared::PairingAsk& ask) {
  // The name is the phone's own: quoted, with no quote of its own to close
  // ours, so it can't read as the ask itself.
  std::string name;
  // Goes by whole graphemes, so a character made of several code points is compared and copied as
  // one. Both curly quotes become a straight one: a phone named A”B is shown as “A"B”.
  for (const auto& character : VornShared::graphemes(ask.deviceName))
    name += character == "\u201C" || character == "\u201D" ? "\"" : character;
  return L("Pair “%@”? Code %@ (y/n)", {name, ask.compareCode});
}

std::string phaseLine(const VornKit::PhoneLinkPhase& phase) {
  using Case = VornKit::PhoneLinkPhase::Case;
  switch (phase.kind) {
    case Case::failed:
      return L("iPhone link: %@", {phase.message});
    case Case::noRelay:
      return L("iPhone link: no relay address (set VORN_RELAY_URL, or \"vorn.relayURL\" in the preferences).");
    case Case::starting:
      return L("iPhone link: starting…");
    case Case::ready:
      return L("iPhone link: ready.");
  }
  // Reached only for a kind the switch doesn't name; the line is then empty.
  return {};
}

namespace {

// Works the answer out anew from the settings, the clock and the calendar at each call, so a
// change of settings and the mere passing of time both show.
bool pushesHeld(const VornKit::Surroundings& model) {
  auto hours = VornKit::QuietHours::chosen(model.defaults());
  return !VornKit::approvals(hours.now(model.clock()->wall(), model.calendar()));
}

}  // namespace

// The assignment is meant: it records what the offer is about to tell the room and returns the
// same value, which changed() later compares against.
bool PhonePushes::forOffer(const VornKit::Surroundings& model) { return told = pushesHeld(model); }

// Gives a value once for each change. With told false and quiet hours just begun it returns true
// and records it; the next call finds both equal and returns none. The caller has to pass the
// value on, as it won't be offered again.
std::optional<bool> PhonePushes::changed(const VornKit::Surroundings& model) {
  if (pushesHeld(model) == told) return std::nullopt;
  // The two booleans differ here, so flipping the old one gives the new one without working it out
  // again.
  return told = !told;
}

void tellPhoneLines(VornKit::PhoneLink& link) {
  // The hook lives in the link it refers to. It looks the ask up when called and prints nothing if
  // none is open by then.
  link.onAsk = [&link] {
    if (link.asking().get()) say(pairingAsk(*link.asking().get()));
  };
  link.onAnswer = [](const std::string& line) { say("📱 " + line); };
  link.onPaired = [](const std::string&, const std::string& name) {
    auto words = VornKit::PhoneLink::pairedWords(name);
    say("🔔 " + words.title + ": " + words.body);
  };
}

namespace {

void sayOutcome(VornKit::PhoneLink& link) {
  if (link.said().get()) say(*link.said().get());
}

// Asks for an invite only while the link is ready; in any other phase the phase line alone tells
// the person why there is no code.
void showInvite(VornKit::PhoneLink& link) {
  if (link.phase().get().kind != VornKit::PhoneLinkPhase::Case::ready) return say(phaseLine(link.phase().get()));
  link.showInvite([&link] {
    // Without a code the link isn't ready for a phone whatever its phase: what stopped it is said alone.
    const auto& invite = link.invite().get();
    // With neither an invite nor an outcome to say, the phase line below is still printed, so the
    // command doesn't end in silence.
    if (!invite && link.said().get()) return sayOutcome(link);
    say(phaseLine(link.phase().get()));
    if (invite) say(L("Pairing code: %@", {invite->text()}), Stays::until_a_key);
  });
}

// The room's id and this Mac's key are what a phone's pairing shows too.
void listPhones(const VornKit::PhoneLink& link, VornShared::Date now) {
  const auto& devices = link.devices().get();
  std::string listing;
  // The room's line comes first and ends in a newline, so it stands above both the list and the
  // words for an empty one. It is left out while the facts aren't known.
  if (const auto& facts = link.roomFacts().get())
    listing = L("Room %@ · this Mac's key %@", {facts->room, facts->macKey}) + "\n";
  if (devices.empty()) return say(listing + L("No iPhone is paired."));
  // A phone that forgot its pairing can't tell this Mac: when it was last seen is what is known.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // A phone not seen since it paired counts as seen at its pairing. The clamp to 0 below matters
    // because the cast is to an unsigned type: a negative time would turn into a huge one.
    const auto seen = std::max(devices[i].lastSeen, devices[i].pairedAt);
    listing += fmt::format(
        "{}{}. {} · {}", i == 0 ? "" : "\n", i + 1, devices[i].name,
        L("last seen %@", {VornKit::TalkWords::ago(static_cast<std::uint64_t>(std::max<std::int64_t>(seen, 0)), now)}));
  }
  if (link.isFull()) listing += "\n" + L("No more iPhones can pair: unpair one first.");
  say(listing);
}

// Takes the number as the phones command prints it, counted from 1. The numbers follow the current
// list, so after a removal the later phones move up by one.
void unpair(VornKit::PhoneLink& link, std::istringstream& words) {
  std::string word;
  words >> word;
  std::size_t number = 0;
  // The parse stops at the first character that is no digit, so "2x" gives 2 with end on the x;
  // comparing end with the word's end refuses it. An empty word, a minus sign and a number too
  // large for the type all come back as errors.
  auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), number);
  const auto& devices = link.devices().get();
  // The range check has to come before the index below: 0 would wrap round when 1 is taken from
  // it.
  if (failed != std::errc() || end != word.data() + word.size() || number < 1 || number > devices.size())
    return say(devices.empty() ? L("No iPhone is paired.")
                               : L("Which iPhone? unpair <number>: the phones are 1 to %lld.", {devices.size()}));
  link.remove(devices[number - 1].id, [&link] { sayOutcome(link); });
}

}  // namespace

bool answerPairingAsk(VornKit::PhoneLink& link, bool yes) {
  // False tells the caller that the yes or no wasn't used up by a pairing ask.
  if (!link.asking().get()) return false;
  // The link decides first, since the line printed next is the outcome it holds after that.
  link.decide(yes, std::nullopt);
  sayOutcome(link);
  return true;
}

namespace {

// The link, or none after saying that this app has none.
VornKit::PhoneLink* linked(Commands& c) {
  if (!c.phone) say(L("This app has no iPhone link."));
  return c.phone;
}

void phone(Commands& c, Words&) {
  if (auto* link = linked(c)) showInvite(*link);
}

void phones(Commands& c, Words&) {
  if (auto* link = linked(c)) listPhones(*link, c.port.model().clock()->wall());
}

void unpairPhone(Commands& c, Words& words) {
  if (auto* link = linked(c)) unpair(*link, words);
}

void closeInvite(Commands& c, Words&) {
  auto* link = linked(c);
  if (!link) return;
  // One that ran out pairs no phone already.
  if (link->inviteExpired(std::chrono::system_clock::now())) return say(L("No pairing code is open."));
  link->closeInvite([] { say(L("The pairing code is closed: no phone can pair with it.")); });
}

void stopLink(Commands& c, Words&) {
  // The link's phase still reads ready once its room is closed: the stop is said as it is.
  if (auto* link = linked(c)) link->stop([] { say(L("iPhone link: stopped. phone-start opens its room again.")); });
}

void startLink(Commands& c, Words&) {
  // The phase is read when the start reports back, so the line tells how it went and not how it
  // stood before.
  if (auto* link = linked(c)) link->start([link] { say(phaseLine(link->phase().get())); });
}

void forgetRoom(Commands& c, Words&) {
  if (auto* link = linked(c))
    link->forget([link] {
      say(L("This Mac's iPhone room is gone: no iPhone is paired. %@", {phaseLine(link->phase().get())}));
    });
}

void relay(Commands& c, Words& words) {
  auto* link = linked(c);
  if (!link) return;
  // An empty address only shows the relay in use and changes nothing.
  auto address = rest(words);
  if (address.empty()) {
    const auto& now = link->relay().get();
    return say(now ? L("Relay: %@", {*now}) : L("No relay address is set."));
  }
  link->useRelay(address, [link](bool taken) {
    // A refused address prints the link's own reason; the relay and phase lines are for one that
    // was taken.
    if (!taken) return sayOutcome(*link);
    say(L("Relay: %@", {link->relay().get().value_or("")}) + ". " + phaseLine(link->phase().get()));
  });
}

// Prints only when no ask is open, and never decides one: that is the work of answerPairingAsk.
void pairingAnswer(Commands& c, Words&) {
  if (!c.phone || !c.phone->asking().get()) say(L("No iPhone asks to pair now."));
}

const Command kPhone[] = {
    {"phone", "", "the pairing code for an iPhone to scan, as text, and the link's state", phone},
    {"phones", "", "the paired iPhones, numbered", phones},
    {"unpair", "<n>", "remove the paired iPhone with that number", unpairPhone},
    {"phone-close", "", "close the pairing code before a phone uses it", closeInvite},
    {"phone-stop", "", "stop the iPhone link: the room closes until phone-start", stopLink},
    {"phone-start", "", "start the iPhone link again", startLink},
    {"phone-forget", "", "close this Mac's iPhone room on the relay and unpair every iPhone; a new room opens",
     forgetRoom},
    {"relay", "[address]", "the relay the iPhone link uses; an address changes it", relay},
    {"y", "", "allow the iPhone that asks to pair (n refuses it), while one asks", pairingAnswer},
};

}  // namespace

std::span<const Command> phoneCommands() { return kPhone; }

}  // namespace VornApp
