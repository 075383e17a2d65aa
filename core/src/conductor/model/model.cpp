/*
 * Asks a service to split a goal into parts and turns its answer into plans, or into a reason
 * there are none. `Haiku::split` checks the setting and the service address, sends the scrubbed
 * `body`, and hands the reply to `read_answer`, which needs the same `Asked` to check folders and
 * kinds against what was offered. One part that fails a check refuses the whole answer. `note_for`
 * turns the reason into a sentence for the person.
 */
#include "conductor/model/model.h"

#include <algorithm>

#include "ai/ai.h"
#include "base/json/decode.h"
#include "base/json/read.h"
#include "scrub/scrub.h"
#include "settings/settings.h"
#include "text/text.h"

namespace conductor::model {
namespace {

// An answer needs one to six parts, and an instruction over 2000 characters is refused, while a
// long title is only cut to 80.
constexpr std::size_t kMostParts = 6, kWordsChars = 2000, kTitleChars = 80;

// One part as the service words it, not yet checked. `after` is signed so that a negative number
// can be held and then refused by `plan_of`.
struct SaidPart {
  std::string title;
  std::string kind;
  std::string folder;
  std::string instruction;
  std::vector<std::int64_t> after;
};
auto json_record(const SaidPart*) {
  return json::record("SaidPart", json::required("title", &SaidPart::title), json::required("kind", &SaidPart::kind),
                      json::required("folder", &SaidPart::folder),
                      json::required("instruction", &SaidPart::instruction), json::field("after", &SaidPart::after));
}

struct Said {
  std::string name;
  std::vector<SaidPart> parts;
};
auto json_record(const Said*) {
  return json::record("Said", json::required("name", &Said::name), json::required("parts", &Said::parts));
}

// The part as a plan, or nothing when any check fails.
std::optional<PartPlan> plan_of(const SaidPart& said, std::size_t n, std::size_t count, const Asked& asked) {
  // `body` sends folders scrubbed, so an answer may name one by its scrubbed path; both spellings
  // match. The plan takes the offered path, never the answer's text.
  auto offered = std::ranges::find_if(asked.folders, [&](const Offered& folder) {
    return folder.path == said.folder || scrub::text(folder.path) == said.folder;
  });
  if (offered == asked.folders.end()) return std::nullopt;
  if (std::ranges::find(asked.kinds, said.kind) == asked.kinds.end()) return std::nullopt;
  std::string instruction(text::trim(said.instruction));
  if (instruction.empty() || text::chars(instruction) > kWordsChars) return std::nullopt;
  std::vector<std::uint64_t> after;
  for (auto a : said.after) {
    // With three parts, part 2 may wait for 1 and 3; 0, 4 and 2 itself are refused. The sign is
    // checked before the casts to unsigned.
    if (a < 1 || static_cast<std::uint64_t>(a) > count || static_cast<std::uint64_t>(a) == n) return std::nullopt;
    after.push_back(static_cast<std::uint64_t>(a));
  }
  // unique removes only neighbouring repeats, so the list is sorted first: 3, 1, 3 becomes 1, 3.
  std::ranges::sort(after);
  after.erase(std::unique(after.begin(), after.end()), after.end());
  // `model` and `where` keep their defaults, none and "mac", whatever the answer held.
  return PartPlan{.title = clip(one_line(said.title), kTitleChars),
                  .kind = said.kind,
                  .folder = offered->path,
                  .instruction = std::move(instruction),
                  .after = std::move(after)};
}

}  // namespace

void to_json(nlohmann::json& out, const Offered& offered) {
  out = {{"path", offered.path}, {"why", offered.why}, {"git", offered.git}};
}

std::vector<Offered> scrubbed_folders(const std::vector<Offered>& folders) { return scrub::folders(folders); }

// The goal and folders are scrubbed on the way out; the kinds go as they are, so `plan_of` can
// compare them exactly.
nlohmann::json body(const Asked& asked) {
  return {{"goal", scrub::text(asked.goal)}, {"folders", scrubbed_folders(asked.folders)}, {"kinds", asked.kinds}};
}

std::expected<Split, ai::Unanswered> read_answer(std::string_view text, const Asked& asked) {
  const auto bad = std::unexpected(ai::Unanswered::Unreadable);
  // Where an object repeats a key, the last value counts instead of the answer being refused.
  auto parsed = json::parse(text, json::Duplicates::last_wins);
  if (!parsed) return bad;
  auto said = json::decode<Said>(*parsed);
  if (!said || said->parts.empty() || said->parts.size() > kMostParts) return bad;
  Split split;
  for (std::size_t i = 0; i < said->parts.size(); ++i) {
    // Parts are numbered from 1, as `after` counts them. Skipping a bad part would shift the
    // numbers the others wait for, so the whole answer goes.
    auto plan = plan_of(said->parts[i], i + 1, said->parts.size(), asked);
    if (!plan) return bad;
    split.parts.push_back(std::move(*plan));
  }
  // Each number can be in range and the waits still circular: 1 waiting for 2 and 2 for 1 would
  // never start.
  if (waits_in_a_loop(split.parts)) return bad;
  split.name = slug(said->name);
  // A name that comes out as "goal" says nothing about this run, so the person's own words are
  // used instead.
  if (split.name == "goal") split.name = slug(asked.goal);
  return split;
}

std::expected<Split, ai::Unanswered> Haiku::split(const Asked& asked) {
  // Loaded on every call and checked before anything else, so with the setting on, nothing is
  // sent.
  if (settings::Settings::load().never_send_to_model) return std::unexpected(ai::Unanswered::Off);
  auto url = ai::service_url();
  if (!url) return std::unexpected(ai::Unanswered::NoService);
  auto reply = ai::shared(*url)->call("/v1/split", body(asked), kLimit);
  if (!reply) return std::unexpected(reply.error());
  // The reply becomes text again because `read_answer` takes text. The replace handler swaps
  // invalid UTF-8 for a replacement character, where dump would otherwise throw.
  return read_answer(reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), asked);
}

std::string note_for(ai::Unanswered why) {
  switch (why) {
    case ai::Unanswered::Off:
      return "Vorn sends nothing to a model, so split the goal yourself.";
    case ai::Unanswered::NoService:
      return "Split the goal yourself: say what each part should do.";
    case ai::Unanswered::TooMany:
    case ai::Unanswered::Offline:
    case ai::Unanswered::TimedOut:
    case ai::Unanswered::Down:
      return "Vorn's AI isn't answering just now, so split the goal yourself.";
    case ai::Unanswered::DailyShare:
      return "This Mac has used today's share of Vorn's AI, so split the goal yourself. It's back tomorrow.";
    case ai::Unanswered::BetaFull:
      return "Vorn's AI has reached today's limit for everyone in the beta, so split the goal yourself. It's back "
             "tomorrow.";
    // These two leave the switch for the general sentence at the end, as would a value with no
    // case here.
    case ai::Unanswered::Unreadable:
    case ai::Unanswered::Refused:
      break;
  }
  return "The goal couldn't be split for you this time. Split it yourself.";
}

}  // namespace conductor::model
