/*
 * Decides whether a request to answer, type into or stop an agent is refused before it is carried
 * out. `only_read` takes the target from the params and looks at where its agent runs; the phone
 * and voice checks look up the choice behind the key and judge that. No failure means no
 * objection, which includes a target, question or choice that isn't found. The phone and voice
 * checks judge a copy, so the inbox may have moved on by the time an answer is sent.
 */
#include "service/internal/gates.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "answering/screen.h"
#include "claude_hook/claude_hook.h"
#include "elsewhere/elsewhere.h"
#include "router_ask/routing.h"
#include "base/json/decode.h"
#include "text/text.h"
#include "service/agent_requests.h"
#include "service/allow_requests.h"
#include "service/inbox_answer.h"
#include "service/router_requests.h"
#include "service/service.h"

namespace service {

using namespace answering;

namespace {

using question::Choice;

constexpr std::size_t kCardLines = 4;
constexpr std::size_t kCardChars = 300;

template <class Params>
std::optional<std::string> target_in(const nlohmann::json& params) {
  auto decoded = json::decode<Params>(params);
  if (!decoded) return std::nullopt;
  return decoded->target;
}

// The agent that a method would answer, type into or stop, as its own
// params record names it (in the object or the array form); none for
// other methods and for params the handler will refuse anyway.
std::optional<std::string> acted_on(std::string_view method, const nlohmann::json& params) {
  if (method == "allow.add") return target_in<AllowParams>(params);
  if (method == "agent.type") return target_in<TypeParams>(params);
  if (method == "router.send") return target_in<router::Sending>(params);
  // A method missing from this list and the three cases above passes `only_read` unchecked, so a
  // new one that acts on an agent has to be added here.
  constexpr std::array<std::string_view, 5> kByTarget = {"inbox.answer", "inbox.toggle", "inbox.submit", "inbox.screen",
                                                         "agent.interrupt"};
  if (std::ranges::find(kByTarget, method) != kByTarget.end()) return target_in<TargetParams>(params);
  return std::nullopt;
}

bool line_break(char32_t c) { return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029'; }

// The question and the choice with `key` of the target's entry, copied.
struct Picked {
  question::Question question;
  Choice choice;
};
// Copies are returned because the entry belongs to the inbox and is read only under its lock.
std::optional<Picked> pick(locks::Named<inbox::Inbox>& inbox, const std::string& target, std::uint8_t key) {
  return inbox.with([&](inbox::Inbox& in) -> std::optional<Picked> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || !entry->question) return std::nullopt;
    for (const Choice& c : entry->question->choices)
      if (c.key == key) return Picked{*entry->question, c};
    return std::nullopt;
  });
}

Failure needs_key() { return Failure::needs_key("This one needs a key press."); }

}  // namespace

Failure not_from_phone(std::string message) { return Failure::not_from_phone(std::move(message)); }

// Lines are counted first, then the characters are drawn from one budget of 300. Lines of 200 and
// 99 characters just fit: the first takes 201 with its break and leaves 99. With 200 and 100 the
// command is cut.
bool card_cuts(std::string_view command) {
  // Line breaks at the end don't make lines.
  std::vector<std::u32string> pieces(1);
  // Decoded first, so the limit counts characters and not bytes, and breaks outside ASCII are
  // seen.
  std::u32string text;
  while (auto c = text::first(command)) {
    text += c->value;
    command.remove_prefix(c->size);
  }
  while (!text.empty() && line_break(text.back())) text.pop_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR is skipped and the LF that follows makes the break, so "a\r\nb" is two lines and not
    // three.
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;  // one break per CR LF
    if (line_break(text[i]))
      pieces.emplace_back();
    else
      pieces.back() += text[i];
  }
  if (pieces.size() > kCardLines) return true;
  std::size_t budget = kCardChars;
  for (const auto& piece : pieces) {
    if (piece.size() > budget) return true;
    // Capped at what is left, because the budget is unsigned and would wrap to a huge number: a
    // line of exactly 300 needs 301 with its break.
    budget -= std::min(budget, piece.size() + 1);
  }
  return false;
}

std::optional<Failure> only_read(Parts& service, std::string_view method, const nlohmann::json& params) {
  auto target = acted_on(method, params);
  if (!target) return std::nullopt;
  auto entry = entry_of(service, *target);
  if (!entry || entry->origin != panex::Origin::Elsewhere) return std::nullopt;
  // A question held by the permission hook is answered through the hook.
  if (method == "inbox.answer" && claude_hook::wait::question(entry->pane_id)) return std::nullopt;
  // The place is named only when it is known; otherwise the general sentence below is used.
  if (auto known = elsewhere::lookup(entry->pane_id); known && known->place)
    return Failure::elsewhere(fmt::format("{} runs in {}, outside Vorn. Answer it there.", *target, *known->place));
  return Failure::elsewhere(fmt::format("{} runs outside Vorn. Answer it where you started it.", *target));
}

std::optional<Failure> phone_may_answer(Parts& service, const std::string& target, std::uint8_t key) {
  auto picked = pick(service.inbox(), target, key);
  if (!picked) return std::nullopt;
  if (picked->choice.lasting) return not_from_phone("That option also answers later questions. Answer it on the Mac.");
  if (picked->choice.kind == question::ChoiceKind::chat) return not_from_phone("That option is answered on the Mac.");
  return std::nullopt;
}

std::optional<Failure> voice_may_answer(Parts& service, const std::string& target, std::uint8_t key) {
  auto picked = pick(service.inbox(), target, key);
  // Saying no, or picking a typed or chat choice, is always allowed.
  if (!picked || picked->choice.kind != question::ChoiceKind::answer || picked->choice.declines) return std::nullopt;
  // Either reason is enough: a harmless command of five lines still needs the key press, and so
  // does a risky one of a single word.
  if (picked->question.risk && picked->question.risk->level == risk::RiskLevel::risky) return needs_key();
  if (picked->question.command && card_cuts(*picked->question.command)) return needs_key();
  return std::nullopt;
}

}  // namespace service
