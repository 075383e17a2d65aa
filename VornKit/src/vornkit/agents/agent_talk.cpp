// The agents' conversations: the talk book's operations, each through the
// request runner, and what the last inbox reply says about who talks with
// whom and who waits.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/surroundings/after_success.h"

#include "vornkit/agents/why_asking.h"

namespace VornKit {

using VornShared::Entry;
using VornShared::Json;
using VornShared::TalkMessage;
using VornShared::TalkThread;

namespace {

// A missing project is sent as an explicit null, so the key is present either way.
Json agent(const VornShared::TalkAgent& who) {
  return {{"name", who.name}, {"project", who.project ? Json(*who.project) : Json(nullptr)}};
}

// The result points into the inbox value passed in, so it must not be kept past a change of that
// value. Null means no inbox reply yet or one without talk.
const VornShared::TalkNow* talkNow(const std::optional<VornShared::InboxList>& inbox) {
  return inbox && inbox->talk ? &*inbox->talk : nullptr;
}

}  // namespace

void AgentsModel::talkBook(std::function<void(Outcome<VornShared::TalkBook>)> done) {
  request<VornShared::TalkBook>("talk.list", Params{}, std::move(done));
}

// Sends the message's number with an action word, plus the one extra value some choices need: the
// new text for an edit, or the back setting for "always".
void AgentsModel::decide(std::uint64_t message, const VornShared::TalkDecision& decision,
                         std::function<void(Outcome<Ignored>)> done) {
  using D = VornShared::TalkDecision;
  Params params{{"message", message}};
  std::visit(
      [&](const auto& choice) {
        using C = std::decay_t<decltype(choice)>;
        if constexpr (std::same_as<C, D::send>) {
          params["action"] = "send";
        } else if constexpr (std::same_as<C, D::decline>) {
          params["action"] = "decline";
        } else if constexpr (std::same_as<C, D::edit>) {
          params["action"] = "edit";
          params["text"] = choice.text;
        } else {
          // Takes whatever alternative remains, and reads its back member, so a new alternative
          // lacking that member won't compile until it gets its own branch.
          params["action"] = "always";
          params["back"] = choice.back;
        }
      },
      decision.value);
  // Handing poll to afterSuccess ties a fresh inbox read to this request, since what waits and who
  // talks is read from the inbox reply. Holding the surroundings weakly keeps the request from
  // extending their life.
  request<Ignored>("talk.decide", std::move(params),
                   afterSuccess(weakSurroundings(), &Surroundings::poll, std::move(done)));
}

void AgentsModel::resumeThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.resume", {{"thread", thread}}, std::move(done));
}

void AgentsModel::stopThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.stop", {{"thread", thread}}, std::move(done));
}

void AgentsModel::dismissThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.dismiss", {{"thread", thread}},
                   afterSuccess(weakSurroundings(), &Surroundings::poll, std::move(done)));
}

// Both ends go out with their project as well as their name, and from and to keep the pair's
// direction.
void AgentsModel::revoke(const VornShared::TalkPair& pair, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.revoke", {{"from", agent(pair.from)}, {"to", agent(pair.to)}}, std::move(done));
}

void AgentsModel::askAgent(const std::string& from, const std::string& to, const std::string& text,
                           std::function<void(Outcome<std::string>)> done) {
  request<TalkStarted>("talk.ask", {{"from", from}, {"to", to}, {"text", text}},
                       afterSuccess<TalkStarted>(weakSurroundings(), &Surroundings::poll,
                                                 [done = std::move(done)](Outcome<TalkStarted> got) {
                                                   // Unwraps the reply so the caller gets just the new
                                                   // thread's id as a string, or the error unchanged.
                                                   if (!got) return done(std::unexpected(got.error()));
                                                   done(std::move(got->thread));
                                                 }));
}

void AgentsModel::addNote(const std::string& topic, const std::string& text,
                          std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.note", {{"topic", topic}, {"text", text}}, std::move(done));
}

void AgentsModel::clearTalk(std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("talk.clear", Params{}, std::move(done));
}

// Offers the other agents that have the vorn origin, in inbox order, leaving out the asking agent
// itself by target.
std::vector<Entry> AgentsModel::askable(const Entry& from) const {
  std::vector<Entry> out;
  // Without talk in the inbox reply nobody can be asked. The check also proves that the inbox has
  // a value for the loop below.
  if (!talkNow(surroundings().inbox.get())) return out;
  for (const auto& entry : surroundings().inbox.get()->entries)
    if (entry.origin == VornShared::Origin::vorn && entry.target != from.target) out.push_back(entry);
  return out;
}

// Matches the sender only, so a message waiting to reach this agent doesn't count. With several
// from one sender the first in the list is returned, as a copy.
std::optional<TalkMessage> AgentsModel::waitingRequest(const Entry& from) const {
  const auto* talk = talkNow(surroundings().inbox.get());
  if (!talk) return std::nullopt;
  for (const auto& message : talk->waiting)
    if (message.from.name == from.target) return message;
  return std::nullopt;
}

// Finds the first ongoing thread with this agent at either end and pairs it with the other end's
// name. For a thread where "a" asked "b", the entry "b" gets "a", and "a" gets "b".
std::optional<std::pair<TalkThread, std::string>> AgentsModel::talking(const Entry& entry) const {
  const auto* talk = talkNow(surroundings().inbox.get());
  if (!talk) return std::nullopt;
  for (const auto& thread : talk->threads) {
    // Threads that are over stay in the list, so they are skipped before the names are compared.
    if (!goingOn(thread)) continue;
    if (thread.asker.name == entry.target) return std::pair{thread, thread.asked.name};
    if (thread.asked.name == entry.target) return std::pair{thread, thread.asker.name};
  }
  return std::nullopt;
}

// False without talk, when the agent needs nothing, or when its waiting message already explains
// the need.
bool AgentsModel::needsTerminal(const Entry& entry) const {
  if (!talkNow(surroundings().inbox.get()) || !entry.needsYou || waitingRequest(entry)) return false;
  // What remains is an agent that needs the person for a reason the app can't state firmly: no
  // question was read, or its confidence is unsure. A question with any other confidence gives
  // false.
  return !entry.question || entry.question->confidence == VornShared::Confidence::unsure;
}

}  // namespace VornKit
