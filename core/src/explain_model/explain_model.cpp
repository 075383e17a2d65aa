/*
 * Replaces the rule-made explanations of waiting questions with a model's, on a thread of its own.
 * Each pass of sweep takes the inbox's listing, works through it without the lock, and writes
 * results back by question id. A table kept between passes remembers when each question was first
 * seen, whether its agent's words were used and whether the model was asked. The thread sleeps
 * until the inbox changes, or briefly while words may still come.
 */
#include "explain_model/explain_model.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ai/ai.h"
#include "explain_rules/explain_rules.h"
#include "base/json/write.h"
#include "text/text.h"
#include "scrub/scrub.h"
#include "settings/settings.h"
#include "threads/threads.h"

namespace explain::model {
namespace {

using std::chrono::milliseconds;

constexpr auto kPause = milliseconds(400);
constexpr auto kLimit = std::chrono::seconds(4);
constexpr auto kWaitForWords = milliseconds(1500);
// Counted in characters as text::chars counts them, from the end of what was said.
constexpr std::size_t kMostSaid = 1200;

std::optional<std::string> unless_blank(std::optional<std::string> text) {
  if (text && text::is_blank(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> scrubbed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return scrub::text(*text);
}

// The end is kept, not the start: of 1500 characters with a count of 1200, the first 300 go.
std::string last_chars(std::string text, std::size_t count) {
  auto total = text::chars(text);
  if (total <= count) return text;
  return text.substr(text::first_chars(text, total - count).size());
}

// q.risk must be set, as sweep checks. Only one of command, file and dialog is filled, in that
// order of preference, and free text is scrubbed before it goes in.
Asked asked_of(const inbox::Entry& entry, const question::Question& q, const std::optional<std::string>& said) {
  Asked asked{.kind = entry.kind, .risk = *q.risk, .folder = scrubbed(entry.cwd)};
  asked.risk.reason = scrub::text(asked.risk.reason);
  if (auto command = unless_blank(q.command)) {
    asked.command = scrub::text(*command);
  } else if (q.file) {
    asked.file = scrub::text(*q.file);
  } else {
    std::vector<std::string> pieces;
    if (q.subject) pieces.push_back(*q.subject);
    if (q.prompt) pieces.push_back(*q.prompt);
    auto dialog = text::join(pieces, ": ");
    if (!dialog.empty()) asked.dialog = scrub::text(dialog);
  }
  // Scrubbed before the cut: a secret cut in half might no longer be recognised.
  if (said) asked.said = last_chars(scrub::text(*said), kMostSaid);
  return asked;
}

void store(locks::Named<inbox::Inbox>& inbox, const std::string& id, const Explanation& explanation) {
  inbox.with([&](inbox::Inbox& in) { in.set_explain(id, explanation); });
}

}  // namespace

// The settings are read on each call, so turning the model off holds from the next question on,
// and nothing is sent.
std::optional<Explanation> Haiku::explain(const Asked& asked) {
  if (settings::Settings::load_from(settings::path(*env_)).never_send_to_model) return std::nullopt;
  auto url = ai::service_url();
  if (!url) return std::nullopt;
  return ask(*ai::shared(*url), asked, kLimit);
}

std::optional<Explanation> ask(ai::Service& service, const Asked& asked, milliseconds limit) {
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(); };
  nlohmann::json body = {
      {"kind", asked.kind},
      {"folder", text_or_null(asked.folder)},
      {"risk", {{"level", risk::word(asked.risk.level)}, {"reason", asked.risk.reason}}},
      {"command", text_or_null(asked.command)},
      {"file", text_or_null(asked.file)},
      {"dial", text_or_null(asked.dialog)},
      {"said", text_or_null(asked.said)},
  };
  auto reply = service.call("/v1/explain", body, limit);
  if (!reply) return std::nullopt;
  return read_answer(json::wire(*reply));
}

// Gives back how many questions were handed to the explainer. Each is handed over once: as soon as
// the agent's words are known, or without them after 1.5 seconds.
std::size_t sweep(locks::Named<inbox::Inbox>& inbox, Explainer& explainer, const Context& words, Table& table,
                  clocks::Clock& clock) {
  bool on = false;
  // The shared listing, not a copy of every entry on each pass.
  std::shared_ptr<const inbox::Listing> shown;
  // The lock is held only to take the listing, since an explainer may wait seconds for its answer.
  inbox.with([&](inbox::Inbox& in) {
    on = in.explaining();
    if (on) shown = in.listing();
  });
  if (!on) {
    // Forgetting everything means that questions still waiting are taken up afresh when explaining
    // is turned on again.
    table.clear();
    return 0;
  }
  const auto& entries = shown->entries;
  std::unordered_set<std::string> held;
  for (const auto& entry : entries)
    if (entry.question) held.insert(entry.question->id);
  std::erase_if(table, [&](const auto& item) { return !held.contains(item.first); });

  std::size_t handed = 0;
  for (const auto& entry : entries) {
    if (!entry.question) continue;
    const auto& q = *entry.question;
    // Such a question isn't entered in the table, so its wait for words starts only once it has an
    // id, a risk and an explanation.
    if (q.id.empty() || !q.risk || !q.explain) continue;
    auto now = clock.now();
    // try_emplace leaves an existing entry alone, so since stays the time of the first sight.
    auto& progress = table.try_emplace(q.id, Progress{.since = now}).first->second;
    bool early = now - progress.since < kWaitForWords;
    if (progress.asked && (progress.said_done || !early)) continue;

    auto said = unless_blank(q.said);
    if (!said && words) said = unless_blank(words(entry));
    if (said && !progress.said_done) {
      progress.said_done = true;
      // A copy, because the listing is shared and const; the change reaches the inbox only through
      // store.
      auto quoted = *q.explain;
      if (quoted.source == Source::rules && rules::with_said(quoted, *said)) store(inbox, q.id, quoted);
    }
    if (progress.asked || (!said && early)) continue;
    // Set before the call, so a failed or empty answer isn't tried again and the rules'
    // explanation stays.
    progress.asked = true;
    ++handed;
    if (auto better = explainer.explain(asked_of(entry, q, said))) store(inbox, q.id, *better);
  }
  return handed;
}

// Turns false once each question has its words or its 1.5 seconds are over, which ends the short
// sleeps.
bool awaits_words(const Table& table, clocks::Steady now) {
  return std::ranges::any_of(table, [&](const auto& item) {
    const Progress& progress = item.second;
    return !progress.said_done && now - progress.since < kWaitForWords;
  });
}

void explain_forever(locks::Shared<inbox::Inbox> inbox, Context words, clocks::Clock& clock) {
  auto changes = std::make_shared<locks::Bell>();
  inbox->with([&](inbox::Inbox& in) { in.on_change([changes] { changes->ring(); }); });
  // The clock is held by reference and the loop never ends, so it must live as long as the
  // program.
  threads::spawn([inbox, changes, words = std::move(words), &clock] {
    Haiku haiku;
    Table table;
    for (;;) {
      // Counted before the pass, so a change during it brings another.
      const auto seen = changes->count();
      sweep(*inbox, haiku, words, table, clock);
      // The agent's words come to its files, not the inbox: looked for again
      // while a question may still get them; else only a change brings a pass.
      changes->wait(seen, awaits_words(table, clock.now()) ? std::optional(kPause) : std::nullopt);
    }
  });
}

}  // namespace explain::model
