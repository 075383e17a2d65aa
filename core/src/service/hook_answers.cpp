// Answers to the permission questions of Claude Code agents outside the
// pane servers. Their question waits in the permission hook, so the answer
// goes back as the hook's decision instead of keys. The question is
// claimed before the decision goes, so it is answered at most once; when
// no request takes the decision the claim is given back, as nothing was
// sent.
#include "claude_hook/claude_hook.h"
#include "service/answer.h"
#include "service/service.h"

namespace service {

std::optional<Outcome> Service::answer_by_hook(const std::string& target, const std::optional<std::string>& question,
                                               std::uint8_t key, Source source) {
  auto pane = inbox_->with([&](inbox::Inbox& in) -> std::optional<std::string> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || entry->origin != panex::Origin::Elsewhere) return std::nullopt;
    return entry->pane_id;
  });
  if (!pane || !claude_hook::wait::question(*pane)) return std::nullopt;
  if (!question || question->empty())
    return std::unexpected(Failure{"bad_params", "An answer must name the question it answers."});
  if (auto refused = inbox_->with([&](inbox::Inbox& in) { return unanswered(in, target, *question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(target, key)) return std::unexpected(*refused);

  auto chosen = inbox_->with([&](inbox::Inbox& in) -> std::expected<question::Choice, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || !entry->question) return std::unexpected(nothing_to_answer(target));
    const question::Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    return *choice;
  });
  if (!chosen) return std::unexpected(chosen.error());
  auto previous = claim(target, *question);
  if (!previous) return std::unexpected(previous.error());
  if (!claude_hook::wait::answer(*pane, chosen->declines)) {
    inbox_->with([&](inbox::Inbox& in) { in.release(target, *question, *previous); });
    return std::unexpected(stale(target));
  }
  inbox_->with([&](inbox::Inbox& in) { in.set_question(panex::Origin::Elsewhere, *pane, std::nullopt); });
  return nlohmann::json{{"sent", key}, {"label", chosen->label}};
}

}  // namespace service
