/*
 * Runs the typed commands that clear finished rows and give, list or take back allowances. Each
 * handler checks what the person named, tells the outcome or the reason against it, and leaves the
 * change itself to the inbox model. The numbers the allowance page prints are the positions
 * `takeback` accepts, so both must walk the same list in the same order.
 */
#include "rows_actions.h"

#include "vornkit/inbox/allow_words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornApp {

using VornShared::L;

namespace {

using VornShared::Entry;

// A done agent that still needs the person doesn't count as finished, so its row can't be cleared
// here.
bool isFinished(const Entry& entry) { return entry.reported == VornShared::AgentState::done && !entry.needsYou; }

void clearRows(Commands& c, Words& words) {
  auto& inbox = c.port.model().inboxModel();
  std::vector<std::string> named;
  for (std::string word; words >> word;) named.push_back(word);
  // "done" has this meaning only as the sole word; next to other words it is looked up as an
  // agent's name.
  if (named == std::vector<std::string>{"done"}) {
    // Counted before clearing, since the sentence afterwards needs the number.
    const auto finished = std::ranges::count_if(inbox.shown(), isFinished);
    if (finished == 0) return say(L("No row is finished."));
    inbox.clearFinished();
    return say(finished == 1 ? L("Cleared 1 finished row from view.")
                             : L("Cleared %lld finished rows from view.", {finished}));
  }
  if (named.empty()) {
    auto row = c.selectedAgent();
    if (!row) return;
    if (!isFinished(*row)) return say(L("%@ isn't finished: only a finished row clears.", {shownName(*row)}));
    inbox.clearSelected();
    return say(L("Cleared %@ from view.", {shownName(*row)}));
  }
  // Every name is checked before anything is cleared: if the second of two agents isn't finished,
  // the first stays in view too.
  std::vector<Entry> clearing;
  for (const auto& word : named) {
    auto row = c.namedAgent(word);
    if (!row) return;
    if (!isFinished(*row)) return say(L("%@ isn't finished: only a finished row clears.", {shownName(*row)}));
    clearing.push_back(*row);
  }
  inbox.clear(clearing);
  std::string names;
  for (const auto& row : clearing) names += (names.empty() ? "" : ", ") + shownName(row);
  say(L("Cleared %@ from view.", {names}));
}

// Asks for the offer first; without one its reason is told and nothing is allowed. The terms are
// spoken before the allowance is given.
void allow(Commands& c, Words&) {
  const auto& row = c.agent;
  auto offer = c.port.canAllow(*row);
  if (!offer) return say(offer.error());
  say(fmt::format("{}: {}. {}", VornKit::AllowWords::title(), offer->words, VornKit::AllowWords::under(*offer)));
  c.port.model().inboxModel().allowForSession(*row);
}

void allowReads(Commands& c, Words&) {
  auto& inbox = c.port.model().inboxModel();
  // Read once, so the count and the description that are spoken agree with each other.
  auto reads = inbox.readsWaiting();
  if (reads.empty()) return say(L("Fewer than two agents wait on a read: answer each with its digit."));
  const auto count = static_cast<long long>(reads.size());
  say(VornKit::AllowWords::readsLine(count) + ". " + VornKit::AllowWords::readsUnder(reads));
  say(VornKit::AllowWords::allowReads(count));
  inbox.allowReads();
}

// The allowances of one agent, numbered as `takeback` reads them.
std::vector<Line> allowanceLines(const Entry& entry) {
  std::vector<Line> out{
      {fmt::format("{} · {}", VornKit::AllowWords::section(), shownName(entry)), Line::Look::heading}};
  // Raised before it is printed, so the list starts at 1.
  std::size_t number = 0;
  for (const auto& allowance : entry.allowances)
    out.push_back({fmt::format("  {}. {} · {}", ++number, allowance.words, VornKit::AllowWords::used(allowance.used))});
  // This line carries no number: `takeback` picks only from the numbered allowances above it.
  if (entry.allowed) out.push_back({VornKit::AllowWords::sameAsBefore() + " · " + entry.allowed->words, Look::low});
  out.push_back({VornKit::AllowWords::note(), Line::Look::quiet});
  out.push_back(
      {fmt::format("takeback {} <number>: {}", shownName(entry), VornKit::AllowWords::revoke()), Line::Look::quiet});
  return out;
}

void allowances(Commands& c, Words&) {
  const auto& row = c.agent;
  if (row->allowances.empty()) return say(L("%@ has no allowance for this session.", {shownName(*row)}));
  showPage(allowanceLines(*row));
}

void takeBack(Commands& c, Words& words) {
  std::string which;
  words >> which;
  if (!rest(words).empty()) return say(takesWords("takeback", "<row|agent> [number]"));
  const auto& row = c.agent;
  if (row->allowances.empty()) return say(L("%@ has no allowance for this session.", {shownName(*row)}));
  // A lone allowance needs no number; with two or more, leaving it out leads to the question
  // below.
  auto picked = which.empty() && row->allowances.size() == 1 ? std::optional<std::size_t>(1) : number(which);
  // The range is checked before 1 is subtracted, as 0 would wrap to a huge index. With three
  // allowances, 3 picks index 2, while 0 and 4 bring the question.
  if (!picked || *picked < 1 || *picked > row->allowances.size())
    return say(L("Which allowance? takeback %@ <1 to %lld>: allowances %@ lists them.",
                 {shownName(*row), row->allowances.size(), shownName(*row)}));
  const auto& allowance = row->allowances[*picked - 1];
  // Spoken before the model is asked, so the sentence says the taking back is under way, not that
  // it succeeded.
  say(VornKit::AllowWords::revokeSpoken(allowance.words) + "…");
  c.port.model().inboxModel().revoke(allowance);
}

const Command kRows[] = {
    {"clear", "[row|agent …|done]", "clear finished rows from view: the selected one, those named, or every one (x)",
     clearRows},
    {"allow", "[row|agent]", "yes to the same request again until the agent stops (A)", allow},
    {"reads", "", "allow in one step the reads two or more agents wait on (R)", allowReads},
    {"allowances", "[row|agent]", "what an agent is allowed for this session, and how often it was used", allowances},
    {"takeback", "<row|agent> [number]", "take a standing allowance back", takeBack},
};

}  // namespace

std::span<const Command> rowCommands() { return kRows; }

}  // namespace VornApp
