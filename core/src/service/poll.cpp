// The app's poll view ("inbox.list") and the requests that allow questions
// for the person: a standing allowance that also answers the question in
// front of it, and a batch of waiting reads. Each part of the view is read
// under its own lock at its own moment, one lock at a time; no answer is
// sent with a lock held.
#include <fmt/format.h>

#include <cstdlib>
#include <set>

#include "alert/alert.h"
#include "service/allowing.h"
#include "service/answer.h"
#include "service/service.h"

namespace service {
namespace {

// Gives null when HOME isn't set, as building a JSON string from a null pointer would be
// undefined.
nlohmann::json home() {
  const char* home = std::getenv("HOME");
  return home ? nlohmann::json(home) : nlohmann::json(nullptr);
}

}  // namespace

// Copies the inbox's list once and builds the entries, the count, the panes and the overlaps from
// that copy, so these parts agree on which agents exist even if the inbox changes meanwhile.
nlohmann::json Service::inbox_list(const nlohmann::json& params) {
  // `value` throws on JSON that isn't an object, so the type is checked first. The comparison is
  // with the JSON value true: 1 or "true" doesn't count.
  if (params.is_object() && params.value("app_notifies", nlohmann::json()) == true) alert::app_posts();

  // Taken under one lock so that the count belongs to this very list.
  auto [listed, count] = inbox_->with([](inbox::Inbox& in) { return std::pair(in.listed(), in.waiting_count()); });
  // A set, so an agent with three waiting messages appears once.
  auto senders = talk_->with([](talk::Talk& t) {
    std::set<std::string, std::less<>> names;
    for (const auto& m : t.waiting()) names.insert(m.from);
    return names;
  });
  // An agent with a message waiting for approval counts once, question or not.
  std::size_t waiting = count;
  // Entries that need the person are skipped because the inbox's count already has them. With a
  // count of 2 and messages from a and b, where only b doesn't need the person, the result is 3. A
  // sender that isn't listed adds nothing.
  for (const auto& entry : listed)
    if (!entry.needs_you() && senders.contains(entry.target)) ++waiting;

  std::vector<std::pair<panex::Origin, std::string>> panes;
  for (const auto& entry : listed) panes.emplace_back(entry.origin, entry.pane_id);
  sessions_->with([&](session::Sessions& s) { s.retain_panes(panes); });

  nlohmann::json entries = nlohmann::json::array();
  // Runs outside the locked calls, on the copied entries.
  for (const auto& entry : listed) entries.push_back(described(entry));

  nlohmann::json launches = launches_->with([](Launches& l) { return nlohmann::json(l); });
  nlohmann::json moves = moves_->with([](Moves& m) { return nlohmann::json(m); });
  nlohmann::json setup = vorn::status(*setup_);

  const auto talk_waiting = talk_->with([](talk::Talk& t) { return t.waiting().size(); });
  // The array is built inside the lock because `line` needs the talk book itself. A thread without
  // a `changes` value is sent with null.
  nlohmann::json talk_changes = talk_->with([](talk::Talk& t) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& thread : t.untold_changes())
      out.push_back({{"thread", thread.id},
                     {"line", t.line(thread)},
                     {"changes", thread.changes ? nlohmann::json(*thread.changes) : nlohmann::json(nullptr)}});
    return out;
  });
  nlohmann::json talk_waiting_list = talk_->with([](talk::Talk& t) { return nlohmann::json(t.waiting()); });
  const auto now = wall_seconds();
  nlohmann::json threads = talk_->with([&](talk::Talk& t) { return t.active(now); });

  std::vector<overlap::Agent> at_work;
  // Only agents that need the person or report that they are working are considered; one for which
  // `overlaps` gives nothing is left out. The sessions lock is released before the tracker's is
  // taken.
  sessions_->with([&](session::Sessions& s) {
    for (const auto& entry : listed)
      if (entry.needs_you() || entry.reported == panex::AgentState::Working)
        if (auto agent = overlaps(entry, s)) at_work.push_back(std::move(*agent));
  });
  nlohmann::json overlapping =
      overlaps_->with([&](overlap::Tracker& t) { return nlohmann::json(t.update(at_work, clock_->now())); });

  auto reads = inbox_->with([&](inbox::Inbox& in) { return in.reads_waiting(listed); });
  // A single waiting read is answered as usual, not offered as a batch.
  if (reads.size() < 2) reads.clear();

  return {{"entries", std::move(entries)},
          {"waiting", waiting},
          {"launches", std::move(launches)},
          {"moves", std::move(moves)},
          {"setup", std::move(setup)},
          {"talk_waiting", talk_waiting},
          {"talk_changes", std::move(talk_changes)},
          {"talk", {{"waiting", std::move(talk_waiting_list)}, {"threads", std::move(threads)}}},
          {"home", home()},
          {"overlaps", std::move(overlapping)},
          {"reads", reads}};
}

// Agents aren't compared for overlapping work yet, so none gives anything.
std::optional<overlap::Agent> Service::overlaps(const inbox::Entry&, session::Sessions&) { return std::nullopt; }

// Answers each read on its own and goes on after a failure, so the request succeeds even when some
// reads weren't sent. With three reads of which the second is gone, `sent` holds the first and
// third targets and `not_sent` the second with its code and message.
Outcome Service::allow_reads(const ReadsParams& reads) {
  if (reads.source == Source::phone) return std::unexpected(not_from_phone("Allow the reads on your Mac."));
  if (reads.questions.empty()) return std::unexpected(Failure{"bad_params", "Name the reads to allow."});
  nlohmann::json sent = nlohmann::json::array(), not_sent = nlohmann::json::array();
  for (const auto& [target, question] : reads.questions) {
    // The key is chosen under the inbox lock and copied out, so the answer below goes out with the
    // lock released.
    auto key = inbox_->with([&](inbox::Inbox& in) -> std::optional<std::uint8_t> {
      const inbox::Entry* entry = in.find(target);
      // Everything is checked again against the inbox as it is now, since the app's list may be
      // old: the agent must still be there and not of origin Elsewhere, and its question must have
      // the same id and still only read. The null checks come first because the later terms
      // dereference both pointers.
      if (!entry || entry->origin == panex::Origin::Elsewhere || !entry->question || entry->question->id != question ||
          !allow::only_reads(*entry->question, entry->cwd))
        return std::nullopt;
      return allow::once_yes(*entry->question);
    });
    if (!key) {
      not_sent.push_back(
          {{"target", target},
           {"code", "not_a_read"},
           {"message", fmt::format("{} isn't waiting on that read any more. Nothing was sent.", target)}});
      continue;
    }
    // Passes no allowance, unlike allow_add: this is a yes to one question and leaves nothing
    // standing.
    if (auto answered = answer_checked(target, question, *key, std::nullopt))
      sent.push_back(target);
    else
      not_sent.push_back({{"target", target}, {"code", answered.error().code}, {"message", answered.error().message}});
  }
  return nlohmann::json{{"sent", std::move(sent)}, {"not_sent", std::move(not_sent)}};
}

// Makes the allowance first, as that also yields the key to answer with, then answers the question
// in front of it. In the result `sent` is that key, not a list of targets as in allow_reads.
Outcome Service::allow_add(const AllowParams& allowing) {
  if (allowing.source == Source::phone)
    return std::unexpected(not_from_phone("Allow this for the session on your Mac."));
  const std::string& target = allowing.target;
  const std::string& question = allowing.question;
  auto made = inbox_->with([&](inbox::Inbox& in) { return in.allow(target, question); });
  if (!made) return std::unexpected(allowing::allowing_failure(target, made.error()));
  auto answered = answer_checked(target, question, made->key, made->allowance.same);
  if (!answered) {
    // A failed first answer leaves no new allowance behind.
    if (made->is_new) inbox_->with([&](inbox::Inbox& in) { in.revoke(made->allowance.id); });
    return std::unexpected(answered.error());
  }
  return nlohmann::json{{"allowance", made->allowance}, {"sent", made->key}, {"label", answered->label}};
}

}  // namespace service
