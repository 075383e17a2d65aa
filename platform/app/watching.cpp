/*
 * Handles the typed commands on token spend and on agents editing the same files, by reading the
 * app model and printing pages or single answers. The table at the end ties each command word to
 * its handler. A handler checks its words against the model's present state first and answers with
 * a reason, without asking for a change, when they don't fit. Changes to the limit and requests to
 * wait finish in callbacks, which report what the service made of them. Overlaps have no lasting
 * number: overlaps and hide both count positions in the model's current list.
 */
#include "watching.h"

#include "vornkit/app_model/app_model.h"
#include "vornkit/attention/spend_watch.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornApp {

using VornShared::L;

using VornKit::AppModel;
namespace Spend = VornShared::SpendWords;

namespace {

std::string offeredWords() {
  std::string out;
  for (auto tokens : VornKit::SpendLimits::offered) out += (out.empty() ? "" : ", ") + Spend::count(tokens);
  return out;
}

// An offered limit, written in digits or as the list shows it ("50M").
std::optional<std::uint64_t> offeredLimit(std::string word) {
  // Both sides are put in capitals, so "50m" matches as well as "50M". The lambda takes unsigned
  // char because toupper is undefined for negative values, which a plain char can hold.
  std::ranges::transform(word, word.begin(), [](unsigned char ch) { return std::toupper(ch); });
  for (auto tokens : VornKit::SpendLimits::offered) {
    auto shown = Spend::count(tokens);
    std::ranges::transform(shown, shown.begin(), [](unsigned char ch) { return std::toupper(ch); });
    // 50 million matches as "50000000" or "50M". The whole word must match, so "50" or
    // "50,000,000" finds nothing.
    if (word == std::to_string(tokens) || word == shown) return tokens;
  }
  return std::nullopt;
}

void showSpend(const AppModel& model) {
  const auto& today = model.attentionModel().spend.get();
  // Without a recorded day there are no totals to print, and everything below reads through today.
  if (!today) return say(Spend::notRecorded());
  std::vector<Line> page{
      {"── " + L("Spend on %@: %@", {today->day, Spend::tokens(today->total.tokens.total)}), Line::Look::heading}};
  page.push_back({Spend::totalDetail(today->total)});
  // A limit is shown quietly only at the level "under"; every other level gets the risky look.
  page.push_back(today->limit ? Line{Spend::limit(*today->limit),
                                     today->limit->level == VornShared::SpendLimit::Level::under ? Line::Look::low
                                                                                                 : Line::Look::risky}
                              : Line{L("No daily limit.")});
  for (const auto& row : today->agents) {
    page.push_back({fmt::format("  {}  {}", row.id(), Spend::line(row))});
    page.push_back({"    " + Spend::detail(row), Line::Look::quiet});
  }
  page.push_back({Spend::warns(), Line::Look::quiet});
  page.push_back({L("Prices as of %@", {Spend::asOf(today->pricesAsOf)}), Line::Look::quiet});
  page.push_back(
      {L("spend limit <%@> sets the daily limit · spend off clears it", {offeredWords()}), Line::Look::quiet});
  showPage(std::move(page));
}

// With no words it reads the day afresh and shows it. "limit" needs an offered value, "off" needs
// none, and any other first word gets the usage line.
void spend(Commands& c, Words& words) {
  auto& model = c.port.model();
  std::string how, value;
  words >> how >> value;
  // Holds the model weakly: if it is gone when the answer comes, nothing is shown, and the pending
  // callback doesn't keep it alive.
  auto shown = [weak = model.weak_from_this()] {
    if (auto model = weak.lock()) showSpend(*model);
  };
  if (how.empty()) return model.attentionModel().readSpend(shown);
  // Empty stands for no limit, so "off" passes through with this still empty. A "limit" whose
  // value is missing or not offered is stopped below and can't be taken for clearing.
  std::optional<std::uint64_t> tokens;
  if (how != "off") {
    if (how != "limit")
      return say(L("spend shows today's spend; spend limit <tokens> or spend off changes the limit."));
    tokens = offeredLimit(value);
    if (!tokens) return say(L("The daily limits offered are %@ tokens.", {offeredWords()}));
  }
  // The change is said once the service's day holds it, then the page.
  model.attentionModel().setSpendLimit(tokens, [weak = model.weak_from_this(), tokens] {
    auto model = weak.lock();
    if (!model) return;
    const auto& today = model->attentionModel().spend.get();
    const auto limit = today && today->limit ? std::optional(today->limit->tokens) : std::nullopt;
    // Compares what the day now holds with what was asked. Asking for 25M while the day still says
    // 50M counts as not changed. The test for a missing day is needed when clearing: no day also
    // gives no limit, which would equal the empty tokens and read as success.
    if (!today || limit != tokens) return say(L("The daily limit wasn't changed: the service didn't take it."));
    say(tokens ? L("The daily limit is now %@ tokens.", {Spend::count(*tokens)}) : L("The daily limit is off."));
    showSpend(*model);
  });
}

void overlaps(Commands& c, Words&) {
  auto shown = c.port.model().agentsModel().overlaps();
  // Also the answer when the overlaps there were have been hidden.
  if (shown.empty()) return say(L("No two agents are editing the same files."));
  std::vector<Line> page;
  std::size_t n = 0;
  for (const auto& overlap : shown) {
    page.push_back({fmt::format("{}. {}", ++n, VornKit::OverlapWords::line(overlap)), Line::Look::heading});
    page.push_back({"   " + VornKit::OverlapWords::paths(overlap), Line::Look::quiet});
    for (const auto& agent : overlap.agents) {
      page.push_back({fmt::format("   {}: {} · {}", agent, VornKit::OverlapWords::tag(VornKit::other(overlap, agent)),
                                  VornKit::OverlapWords::card(overlap, agent)),
                      Line::Look::name});
      // The wait line is offered only for an agent the overlap has words for, which matches what
      // the wait command accepts.
      if (VornKit::words(overlap, agent))
        page.push_back({fmt::format("     wait {}: {}", agent, VornKit::OverlapWords::askToWait(agent))});
    }
    page.push_back({fmt::format("   hide {}: {}", n, VornKit::OverlapWords::hide()), Line::Look::quiet});
  }
  showPage(std::move(page));
}

void wait(Commands& c, Words& words) {
  auto& model = c.port.model();
  std::string yes;
  words >> yes;
  // c.agent is read without a check, so the agent has to be resolved before this handler runs. The
  // words left over then hold at most the "yes".
  const std::string agent = c.agent->target;
  auto shown = model.agentsModel().overlaps();
  // The first overlap in the list that names the agent is the one used, both for the refusals and
  // for the request.
  auto found = std::ranges::find_if(shown, [&](const auto& o) { return std::ranges::count(o.agents, agent) > 0; });
  if (found == shown.end()) return say(L("%@ isn't editing the same files as another agent now.", {agent}));
  // Only an agent the overlap has words for is asked; the other goes on.
  if (std::ranges::none_of(found->wait, [&](const auto& w) { return w.agent == agent; }))
    return say(found->wait.empty() ? L("%@ has no words to wait with: no agent of this overlap is asked to.", {agent})
                                   : L("%@ isn't the one asked to wait here: wait %@ asks %@.",
                                       {agent, found->wait.front().agent, found->wait.front().agent}));
  // Only the exact word "yes" confirms; anything else sends the request unconfirmed.
  model.agentsModel().askToWait(agent, *found, yes == "yes", [agent](VornKit::SendOutcome got) {
    if (got.outcome == "sent") return;  // the model tells it
    std::string said =
        got.message ? VornShared::CoreWords::say(*got.message) : L("%@ wasn't asked: %@.", {agent, got.outcome});
    // Tells the person how to repeat the request confirmed, since nothing is kept here to confirm
    // later.
    if (got.outcome == "needs_confirm") said += L(" wait %@ yes asks it all the same.", {agent});
    say(said);
  });
}

void hide(Commands& c, Words& words) {
  std::string which;
  words >> which;
  auto shown = c.port.model().agentsModel().overlaps();
  auto n = number(which);
  // Numbers start at 1, as on the page. The test for 0 comes before the subtraction below, which
  // would otherwise wrap round to a huge index.
  if (!n || *n < 1 || *n > shown.size())
    return say(shown.empty() ? L("No overlap is shown.")
                             : L("hide takes an overlap's number: 1 to %lld.", {shown.size()}));
  // Later overlaps move up once one is hidden: after "hide 1" the former number 2 is hidden by
  // "hide 1" as well.
  c.port.model().agentsModel().hideOverlap(shown[*n - 1]);
  say(L("Hid: %@.", {VornKit::OverlapWords::line(shown[*n - 1])}));
}

const Command kWatching[] = {
    {"spend", "[limit <tokens>|off]", "today's token spend; set or clear the daily limit", spend},
    {"overlaps", "", "agents editing the same files", overlaps},
    {"wait", "<agent> [yes]", "ask an agent to wait while the other edits the same files", wait},
    {"hide", "<overlap>", "hide an overlap's warning", hide},
};

}  // namespace

// The span points into a static table, so it stays valid for the whole run.
std::span<const Command> watchingCommands() { return kWatching; }

}  // namespace VornApp
