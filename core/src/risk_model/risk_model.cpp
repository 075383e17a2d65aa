/*
 * Runs the background pass that gives waiting commands a second rating. A sweep picks the eligible
 * questions out of a shared listing, asks the rater about each one without holding the inbox lock,
 * then takes the lock to store a higher rating. The set of rated ids travels from sweep to sweep,
 * so a question is asked about once while it stays in the inbox. The request is built in label,
 * and read_answer turns the reply into a rating or nothing.
 */
#include "risk_model/risk_model.h"

#include <chrono>
#include <vector>

#include "ai/ai.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "scrub/scrub.h"
#include "text/text.h"
#include "settings/settings.h"
#include "threads/threads.h"

namespace risk::model {
namespace {

constexpr auto kLimit = std::chrono::seconds(2);

struct Candidate {
  std::string id;
  std::string command;
  Risk rules;
  std::optional<std::string> folder;
};

std::vector<Candidate> candidates(const std::vector<inbox::Entry>& entries, const Rated& rated) {
  std::vector<Candidate> out;
  for (const auto& entry : entries) {
    if (!entry.question) continue;
    const auto& q = *entry.question;
    if (!q.risk || q.risk->source != RiskSource::rules || q.risk->level == RiskLevel::risky) continue;
    if (q.id.empty() || rated.contains(q.id) || !q.command) continue;
    out.push_back({q.id, *q.command, *q.risk, entry.cwd});
  }
  return out;
}

// Forgets the questions no entry holds any more, so one that comes back is
// rated again.
void forget_gone(Rated& rated, const std::vector<inbox::Entry>& entries) {
  // Keeps the ids both sides share: rated {a, b} with entries asking b and c becomes {b}. The id c
  // is not added, as it has not been sent yet.
  Rated held;
  for (const auto& entry : entries)
    if (entry.question && rated.contains(entry.question->id)) held.insert(entry.question->id);
  rated = std::move(held);
}

}  // namespace

std::optional<Risk> Haiku::rate(const std::string& command, const Risk& rules,
                                const std::optional<std::string>& folder) {
  if (settings::Settings::load_from(settings::path(*env_)).never_send_to_model) return std::nullopt;
  auto url = ai::service_url();
  if (!url) return std::nullopt;
  return label(*ai::shared(*url), command, rules, folder, kLimit);
}

std::size_t sweep(locks::Named<inbox::Inbox>& inbox, Rater& rater, Rated& rated) {
  // The shared listing, not a copy of every entry on each pass.
  const auto shown = inbox.with([](inbox::Inbox& in) { return in.listing(); });
  const auto& entries = shown->entries;
  forget_gone(rated, entries);
  auto found = candidates(entries, rated);
  for (const auto& candidate : found) {
    // Marked before the call, so a command that gets no answer is not sent again on the next
    // sweep.
    rated.insert(candidate.id);
    auto said = rater.rate(candidate.command, candidate.rules, candidate.folder);
    bool rose = said && said->level > candidate.rules.level;
    // Locked after the slow call. The listing may be out of date by now, so the result is stored
    // by question id, not through the entry read earlier.
    auto in = inbox.lock();
    if (rose) in->set_risk(candidate.id, *said);
    // Runs for every candidate, whether the level rose, stayed or no answer came.
    in->note_rated(candidate.id);
  }
  return found.size();
}

void raise_forever(locks::Shared<inbox::Inbox> inbox) {
  // Shared by the inbox callback and the thread, so the bell lives as long as either holds it.
  auto changes = std::make_shared<locks::Bell>();
  inbox->with([&](inbox::Inbox& in) { in.on_change([changes] { changes->ring(); }); });
  threads::spawn([inbox, changes] {
    Haiku haiku;
    Rated rated;
    for (;;) {
      // Counted before the sweep, so a question that comes during it brings another.
      const auto seen = changes->count();
      sweep(*inbox, haiku, rated);
      changes->wait(seen);
    }
  });
}

std::optional<Risk> label(ai::Service& service, std::string_view command, const Risk& rules,
                          const std::optional<std::string>& folder, std::chrono::milliseconds limit) {
  nlohmann::json body = {
      {"command", scrub::text(command)},
      {"rules", {{"level", word(rules.level)}, {"reason", scrub::text(rules.reason)}}},
      {"folder", folder ? nlohmann::json(scrub::text(*folder)) : nlohmann::json(nullptr)},
  };
  auto reply = service.call("/v1/label", body, limit);
  if (!reply) return std::nullopt;
  // The reader takes text and parses it itself, so the reply is written back out first.
  return read_answer(json::wire(*reply));
}

std::optional<Risk> read_answer(std::string_view reply) {
  auto said = json::parse(reply);
  if (!said || !said->is_object()) return std::nullopt;
  auto level = said->find("level");
  auto reason = said->find("reason");
  if (level == said->end() || reason == said->end() || !level->is_string() || !reason->is_string()) return std::nullopt;
  auto known = level_from(level->get_ref<const std::string&>());
  if (!known) return std::nullopt;
  auto line = text::one_line(reason->get_ref<const std::string&>());
  auto cut = text::without_full_stops(text::trim(text::first_chars(line, 80)));
  // A reason of blanks or full stops leaves nothing here, and a rating without a reason counts as
  // no answer.
  if (cut.empty()) return std::nullopt;
  return Risk{*known, std::string(cut), RiskSource::model};
}

}  // namespace risk::model
