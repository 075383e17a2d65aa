/*
 * Decodes an inbox entry and the records nested in it, one decodeFields overload per type, each
 * writing straight into the object it is given. Members that the app holds in another form pass
 * through a local first: time stamps become a Date, and needsYou may be worked out from members
 * read before it. That makes the order of the reads in the Entry overload matter.
 */
#include "models/entry.h"

namespace VornShared {
namespace {

// A tolerant count of milliseconds since the epoch.
std::optional<Date> tolerantMilliseconds(Fields& f, std::string_view member) {
  std::optional<std::uint64_t> milliseconds;
  f.tolerant(member, milliseconds);
  // No count gives no date, so a caller that assigns the result also clears whatever its member
  // held.
  return milliseconds ? dateFromMilliseconds(*milliseconds) : std::nullopt;
}

}  // namespace

// The origin keeps equal targets apart: "w1" gives "yours:w1" or "vorn:w1". rawValue returns a
// string_view, hence the std::string before the joining.
std::string Entry::id() const { return std::string(rawValue(origin)) + ":" + target; }

void decodeFields(Fields& f, Step& s) {
  f.required("doing", s.doing);
  f.optional("what", s.what);
  f.required("count", s.count);
}

void decodeFields(Fields& f, Asked& a) {
  f.required("text", a.text);
  a.at = tolerantMilliseconds(f, "at");
}

void decodeFields(Fields& f, WaitingReply& w) {
  f.required("question", w.question);
  f.required("choices", w.choices);
  f.required("from", w.from);
}

void decodeFields(Fields& f, Allowance& a) {
  f.required("id", a.id);
  f.required("what", a.what);
  f.required("words", a.words);
  f.required("used", a.used);
  f.required("since", a.since);
  f.optional("lastUsed", a.lastUsed);
}

void decodeFields(Fields& f, AllowedNow& a) {
  f.required("allowance", a.allowance);
  f.required("words", a.words);
  f.required("at", a.at);
}

void decodeFields(Fields& f, CanAllow& c) {
  f.required("what", c.what);
  f.required("words", c.words);
}

void decodeFields(Fields& f, Entry& e) {
  f.required("origin", e.origin);
  f.required("paneId", e.paneId);
  f.required("target", e.target);
  f.required("kind", e.kind);
  f.optional("cwd", e.cwd);
  f.required("reported", e.reported);
  f.optional("question", e.question);
  f.required("waitedMs", e.waitedMs);
  f.optional("unread", e.unread);
  // Read into an optional so that a sent false differs from a missing value: false stays false
  // even with a question, while a missing value with reported "blocked" gives true. question and
  // reported must be read before this.
  std::optional<bool> needsYou;
  f.optional("needsYou", needsYou);
  e.needsYou = needsYou.value_or(e.question.has_value() || e.reported == AgentState::blocked);
  f.optional("label", e.label);
  f.optional("title", e.title);
  f.optional("activity", e.activity);
  f.optional("changed", e.changed);
  f.optional("lastSaid", e.lastSaid);
  f.optional("project", e.project);
  f.optional("branch", e.branch);
  f.optional("root", e.root);
  f.optional("app", e.app);
  f.optional("waitingFor", e.waitingFor);
  f.tolerant("step", e.step);
  std::optional<std::string> turnStarted;
  f.optional("turnStarted", turnStarted);
  // Without a text the member is left as it was.
  if (turnStarted) e.turnStarted = dateFromText(*turnStarted);
  f.tolerant("canAllow", e.canAllow);
  f.tolerant("allowances", e.allowances);
  f.tolerant("allowed", e.allowed);
  f.tolerant("stuck", e.stuck);
  f.tolerant("asksRarely", e.asksRarely);
  f.tolerant("conductor", e.conductor);
  f.tolerant("mark", e.mark);
  f.tolerant("moved", e.moved);
  e.quietSince = tolerantMilliseconds(f, "quietSince");
  f.tolerant("waitingReply", e.waitingReply);
  f.tolerant("asked", e.asked);
}

}  // namespace VornShared
