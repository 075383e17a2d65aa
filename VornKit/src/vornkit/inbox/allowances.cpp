// Standing allowances and reads: giving an agent an allowance for this
// session, allowing several waiting reads in one step, taking an allowance
// back, and announcing what an allowance answered for the person. The
// allowance lives in the service; the app holds the answer that makes it.
#include "vornkit/agents/outside_agents.h"
#include "vornkit/inbox/allow_words.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/words.h"

#include <algorithm>
#include <map>

namespace VornKit {

using VornShared::Entry;
using VornShared::Json;
using VornShared::ReadWaiting;

namespace {

// The reply of "inbox.allow_reads" as far as the app reads it.
struct ReadsReply {
  std::vector<std::string> sent;
};

// The field is required: a reply without it counts as a failed decode, not as no reads sent.
auto json_record(const ReadsReply*) { return json::record("ReadsReply", json::required("sent", &ReadsReply::sent)); }

}  // namespace

// Runs the checks in order and gives back the first that fails as a sentence naming the agent; the
// order matters, since the later ones read the question that the second proves is there. On
// success it returns the service's own offer.
std::expected<VornShared::CanAllow, std::string> InboxModel::canAllow(const Entry& entry) const {
  const auto who = name(entry);
  if (Elsewhere::runsElsewhere(entry)) return std::unexpected(Elsewhere::answerThere(entry));
  if (!entry.needsYou || !entry.question) return std::unexpected(AllowWords::notAsking(who));
  if (entry.question->confidence != VornShared::Confidence::certain)
    return std::unexpected(AllowWords::notCertain(who));
  if (entry.question->ask) return std::unexpected(AllowWords::severalAtOnce(who));
  const auto& question = *entry.question;
  // A risky rating only explains a missing offer; it doesn't overrule one that is there.
  if (!entry.canAllow && question.risk && question.risk->level == VornShared::Risk::Level::risky)
    return std::unexpected(AllowWords::tooRisky(who, VornShared::CoreWords::say(question.risk->reason)));
  if (!entry.canAllow) return std::unexpected(AllowWords::notTheSameAgain(who));
  // A tool's request known by its prompt alone would allow whatever comes
  // next under that prompt.
  if (entry.canAllow->what == "tool" && !question.subject && !question.detail)
    return std::unexpected(AllowWords::nothingToAllow(who));
  return *entry.canAllow;
}

// Holds the allowance like an answer, so it passes through the same undo window. With allowing
// set, it goes out as "allow.add" with no key. An entry that can't be allowed is left alone
// without a word.
void InboxModel::allowForSession(const Entry& entry) {
  auto offer = canAllow(entry);
  if (!offer) return;
  // Without this drop the earlier answer and the allowance would both be sent.
  if (auto earlier = heldAnswer(entry)) dropHeld(earlier->id);
  hold(Held{.id = Held::newId(),
            .agent = entry.id(),
            .target = entry.target,
            .label = offer->words,
            .name = name(entry),
            .question = *entry.question,
            .since = surroundings().clock()->wall(),
            .allowing = true},
       entry);
}

// Keeps the service's reads that still match the inbox: the agent waits, its current question is
// the one the read names, and no answer is held for it. Fewer than two count as none, so three
// reads with one held and one changed give an empty list.
std::vector<ReadWaiting> InboxModel::readsWaiting() const {
  if (!surroundings().inbox.get() || !surroundings().inbox.get()->reads) return {};
  std::map<std::string, Entry> waiting;
  for (auto& row : rows())
    if (row.needsYou) waiting.emplace(row.target, std::move(row));
  std::vector<ReadWaiting> kept;
  for (const auto& read : *surroundings().inbox.get()->reads) {
    auto found = waiting.find(read.target);
    if (found == waiting.end()) continue;
    const Entry& entry = found->second;
    if (entry.question && entry.question->id == read.question && !heldAnswer(entry)) kept.push_back(read);
  }
  if (kept.size() < 2) return {};
  return kept;
}

bool InboxModel::inReads(const Entry& entry) const {
  auto reads = readsWaiting();
  return std::any_of(reads.begin(), reads.end(), [&](const ReadWaiting& r) { return r.target == entry.target; });
}

// Drops an earlier batch first, so one batch is held at a time. Its agent is "reads" rather than
// an entry's id, so heldAnswer() doesn't find it for the agents in it. The first read's row
// supplies the question and the place from which the selection moves on.
void InboxModel::allowReads() {
  auto reads = readsWaiting();
  if (reads.empty()) return;
  auto list = rows();
  auto first = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.target == reads.front().target; });
  if (first == list.end() || !first->question) return;
  const auto& all = held.get();
  // The id is copied because dropHeld() replaces the list it lives in.
  if (auto earlier = std::find_if(all.begin(), all.end(), [](const Held& h) { return h.reads.has_value(); });
      earlier != all.end())
    dropHeld(std::string(earlier->id));
  hold(Held{.id = Held::newId(),
            .agent = "reads",
            .label = AllowWords::readsList(reads),
            .question = *first->question,
            .since = surroundings().clock()->wall(),
            .reads = reads},
       *first);
}

// The call runs in the background and its reply comes back on the main queue; the weak pointer
// lets the model go in the meantime. The sentence compares the number taken with the number asked,
// and done is handed on to the poll that follows.
void InboxModel::sendReads(const std::vector<ReadWaiting>& reads, Done done) {
  Json questions = Json::array();
  for (const auto& read : reads) questions.push_back({{"target", read.target}, {"question", read.question}});
  surroundings().background().run(
      [client = surroundings().client, questions] {
        return client->call<ReadsReply>("inbox.allow_reads", {{"questions", questions}});
      },
      surroundings().mainQueue(),
      [weak = weak_from_this(), count = reads.size(), done](Outcome<ReadsReply> reply) {
        auto model = weak.lock();
        if (!model) return;
        std::string text;
        if (reply) {
          model->surroundings().cue.get()(VornSound::sent);
          text = AllowWords::readsSent(static_cast<long long>(reply->sent.size()), static_cast<long long>(count));
        } else {
          text = reply.error().errorDescription();
          if (std::holds_alternative<VornShared::CoreError::badReply>(reply.error().value))
            model->surroundings().logOnce("VornKit: the reads' reply didn't decode: " + text);
        }
        model->tell(text);
        model->surroundings().poll(done);
      });
}

// The reply's content isn't used, just whether the call succeeded.
void InboxModel::revoke(const VornShared::Allowance& allowance, Done done) {
  surroundings().background().run(
      [client = surroundings().client, id = allowance.id] {
        return client->callRaw("allow.revoke", {{"id", id}});
      },
      surroundings().mainQueue(),
      [weak = weak_from_this(), words = allowance.words, done](auto outcome) {
        auto model = weak.lock();
        if (!model) return;
        model->tell(outcome ? AllowWords::revoked(words) : outcome.error().errorDescription());
        model->surroundings().poll(done);
      });
}

// Compares each entry's latest allowed answer with the moment recorded for it, so the same one is
// told once. For an answer at 100, a look at 109 speaks and one at 110 doesn't, but both record
// it.
void InboxModel::tellAllowed() {
  if (!surroundings().inbox.get()) return;
  auto told = allowedTold.get();
  auto now = std::chrono::duration<double>(surroundings().clock()->wall().time_since_epoch()).count();
  std::vector<std::string> sayings;
  for (const auto& entry : surroundings().inbox.get()->entries) {
    if (!entry.allowed) continue;
    auto at = entry.allowed->at;
    if (auto seen = told.find(entry.id()); seen != told.end() && seen->second == at) continue;
    told[entry.id()] = at;
    // An answer seen late is recorded without a word.
    if (now - static_cast<double>(at) < 10) sayings.push_back(AllowWords::spoken(entry.allowed->words, name(entry)));
  }
  allowedTold.set(std::move(told));
  for (const auto& text : sayings) tell(text);
}

}  // namespace VornKit
