/*
 * Answers the router's requests: previewing where a text could go, sending it to an agent, and
 * choosing a folder for a new task. Preview and folder choice ask the model through the router
 * they are given, and fall back to a manual answer with a note when it gives none. The model is
 * asked outside the inbox lock. When an agent is gone, blocked or busy, send reports that as an
 * ordinary outcome for the person; a failure to type the prompt is returned as an error.
 */
#include "router_ask/routing.h"

#include <fmt/format.h>

#include "agent_view/agent_view.h"
#include "base/paths/paths.h"
#include "launching/launching.h"
#include "panex/verbs.h"
#include "task/folders.h"
#include "task_start/plan.h"
#include "task_start/task_start.h"
#include "text/text.h"

namespace router {

using agent_view::disposition;
using agent_view::state_word;
using service::Outcome;
using task_start::existing;
using task_start::home_root;
using task_start::project_roots;

namespace {

// Reads the entry's present state from the inbox, so it must run while the caller holds the inbox
// lock, as preview does.
nlohmann::json candidate(const inbox::Inbox& in, const Candidate& c) {
  nlohmann::json out = {{"target", c.target}, {"reason", c.reason}};
  if (c.target == "__new__") {
    out["state"] = "";
    out["disposition"] = "new";
  } else if (const inbox::Entry* entry = in.find(c.target)) {
    out["state"] = state_word(*entry);
    out["disposition"] = disposition(*entry);
  } else {
    // The agent was listed when the model was asked but may have left before the answer came. It
    // stays in the preview, marked as gone.
    out["state"] = out["disposition"] = "gone";
  }
  return out;
}

nlohmann::json outcome(std::string_view word, std::string message) {
  return {{"outcome", word}, {"message", std::move(message)}};
}

}  // namespace

nlohmann::json preview(Parts& service, const Router& router, std::string_view text) {
  const auto views = agent_views(service);
  // Worked out before the model is asked, because the model answer and the manual one both carry
  // it.
  const auto suggestion = mentioned(text, views);
  auto candidates = router.route(text, views);
  if (!candidates) return manual_preview(text, suggestion, routing_note(candidates.error()));
  // One lock covers the whole list, so the states shown for the candidates belong to the same
  // moment.
  nlohmann::json listed = service.inbox().with([&](inbox::Inbox& in) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : *candidates) out.push_back(candidate(in, c));
    return out;
  });
  return nlohmann::json{{"mode", "model"},
                        {"text", text},
                        {"candidates", std::move(listed)},
                        {"suggestion", suggestion ? nlohmann::json(*suggestion) : nlohmann::json(nullptr)},
                        {"note", nullptr}};
}

// Goes through the reasons not to send in a fixed order: a gone agent, then a waiting question,
// then work in progress. Only the last can be overridden with confirm. A new agent skips these
// tests and is handed to the launching code, which gets confirm as well.
Outcome send(Parts& service, const Sending& p) {
  if (p.target == "__new__")
    return launching::launch_new(service, p.text, p.confirm, p.name, p.kind, p.directory, std::nullopt);
  // Looked up at sending time, so the tests below judge the agent as it is now, not as a preview
  // showed it.
  auto entry = parts::entry_of(service, p.target);
  if (!entry) return outcome("gone", "That agent is no longer running. Pick another.");
  // Confirm is not consulted here: a waiting question blocks the text even when the person agreed
  // to interrupt. It comes before the disposition test, so the person isn't asked to confirm
  // something that would be blocked anyway.
  if (entry->needs_you())
    return outcome("blocked", fmt::format("{} is waiting on a question \u2014 answer that first.", p.target));
  if (disposition(*entry) == "confirm" && !p.confirm)
    return outcome("needs_confirm", fmt::format("{} is working. Sending now may interrupt it. Send anyway?", p.target));
  if (auto typed = panex::prompt(service.flockets().of(entry->origin), entry->target, p.text); !typed)
    return std::unexpected(service::from_panex(typed.error()));
  return nlohmann::json{{"outcome", "sent"}, {"target", p.target}};
}

const Router& router_in_use() {
  // C++ builds a local static once, on first use, even when several threads arrive together. The
  // router holds no data, so its callers share no state through it, and the returned reference is
  // good until the program ends.
  static const SettingsRouter settings_router;
  return settings_router;
}

nlohmann::json route_task(Parts& service, const Router& router, std::string_view text,
                          const std::optional<std::string>& this_folder) {
  const std::string root = home_root(service.env());
  // The same list is offered to the model, searched by folder_named and returned in both modes, so
  // the receiver sees the choices the pick was made from.
  const auto folders = existing(task::folders(root, project_roots(service, root), this_folder));
  const auto pick = router.pick_folder(text, folders, agent_views(service));
  if (pick)
    return {{"mode", "model"},
            {"folder", pick->folder},
            {"agent_kind", pick->agent_kind},
            {"reason", pick->reason},
            {"folders", folders}};
  // Without a pick the request's own words fill in the choice. The folder may be null, but the
  // agent kind is always set, and a note takes the place of the model's reason.
  const auto named = folder_named(text, folders);
  return {{"mode", "manual"},
          {"folder", named ? nlohmann::json(*named) : nlohmann::json(nullptr)},
          {"agent_kind", kind_named(text)},
          {"folders", folders},
          {"note", folder_note(pick.error())}};
}

std::string_view folder_note(ai::Unanswered why) {
  // Without a default case, a compiler that warns about unhandled enum values points here when a
  // reason is added. Unreadable and Refused leave the switch to share the general sentence below
  // it.
  switch (why) {
    case ai::Unanswered::Off:
      return "Vorn sends nothing to a model, so pick the folder.";
    case ai::Unanswered::TooMany:
    case ai::Unanswered::Offline:
    case ai::Unanswered::TimedOut:
    case ai::Unanswered::Down:
      return "Vorn's AI isn't answering just now, so pick the folder.";
    case ai::Unanswered::NoService:
      return "Pick the folder for this task.";
    case ai::Unanswered::DailyShare:
      return "This Mac has used today's share of Vorn's AI, so pick the folder. It's back tomorrow.";
    case ai::Unanswered::BetaFull:
      return "Vorn's AI has reached today's limit for everyone in the beta, so pick the folder. It's back tomorrow.";
    case ai::Unanswered::Unreadable:
    case ai::Unanswered::Refused:
      break;
  }
  return "The folder couldn't be picked for you this time. Pick it.";
}

std::string_view routing_note(ai::Unanswered why) {
  switch (why) {
    case ai::Unanswered::Off:
      return "Routing by model is off. Pick an agent below.";
    case ai::Unanswered::Refused:
      return "The provider rejected your key. Check it in settings. Pick an agent below for now.";
    case ai::Unanswered::TooMany:
      return "Vorn's AI has had a lot of requests from this Mac just now. Pick an agent below for now.";
    case ai::Unanswered::Offline:
      return "Can't reach Vorn's AI. You may be offline. Pick an agent below.";
    case ai::Unanswered::TimedOut:
      return "Vorn's AI didn't answer in time. Pick an agent below.";
    case ai::Unanswered::Unreadable:
      return "Vorn's AI answered in a way Vorn couldn't read. Pick an agent below.";
    case ai::Unanswered::NoService:
      return "This copy of Vorn can't reach Vorn's AI. Pick an agent below.";
    case ai::Unanswered::Down:
      return "Vorn's AI is busy or down just now. Pick an agent below for now.";
    case ai::Unanswered::DailyShare:
      return "This Mac has used today's share of Vorn's AI. Pick an agent below; it's back tomorrow.";
    case ai::Unanswered::BetaFull:
      return "Vorn's AI has reached today's limit for everyone in the beta. Pick an agent below; it's back tomorrow.";
  }
  // Reached just for a value outside the cases above, since each of them returns. Without it such
  // a value would run off the end of the function, which is undefined.
  return "Vorn's AI answered in a way Vorn couldn't read. Pick an agent below.";
}

std::optional<std::string> mentioned(std::string_view text, const std::vector<AgentView>& views) {
  // The folder's name is searched for anywhere in the text, even inside a longer word, whereas
  // folder_named compares whole words. The first match in listing order wins, so of two agents in
  // one folder the earlier is suggested.
  const std::string lowered = text::ascii_lower(text);
  for (const auto& view : views) {
    const std::string_view last = paths::last_component(view.cwd).value_or("");
    // An empty name would be found in every text, and a single letter in nearly every one.
    if (last.size() <= 1) continue;
    if (lowered.find(text::ascii_lower(last)) != std::string::npos) return view.name;
  }
  return std::nullopt;
}

nlohmann::json manual_preview(std::string_view text, const std::optional<std::string>& suggestion,
                              std::string_view note) {
  // Has the same five keys as the model's preview, so the receiver reads one shape. The explicit
  // array keeps the candidates an empty list rather than null.
  return {{"mode", "manual"},
          {"text", text},
          {"candidates", nlohmann::json::array()},
          {"suggestion", suggestion ? nlohmann::json(*suggestion) : nlohmann::json(nullptr)},
          {"note", note}};
}

std::vector<AgentView> agent_views(Parts& service) {
  // The lock is held just to take the list; the summaries are looked up after it is released.
  auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<AgentView> views;
  for (const auto& entry : listed) {
    // Left out here, such agents are neither offered to the model nor suggested by mentioned.
    if (entry.origin == panex::Origin::Elsewhere) continue;
    auto about = parts::summary(service, entry);
    // A missing summary gives no title, and a missing folder becomes an empty string, which
    // mentioned passes over.
    views.push_back({.name = entry.target,
                     .title = about ? about->title : std::nullopt,
                     .kind = entry.kind,
                     .cwd = entry.cwd.value_or(""),
                     .state = std::string(state_word(entry))});
  }
  return views;
}

}  // namespace router
