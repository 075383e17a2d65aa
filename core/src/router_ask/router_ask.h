// Asking the AI service where a request goes and what could come next:
// the `Router` interface the request handlers ask, its one implementation
// `SettingsRouter`, and the next-step suggestions.
//
// Every call reads settings.json first: with `never_send_to_model` on it
// answers `Off` without any traffic, and without a usable address
// `NoService` without building a client. The AI service's time limit is
// 4 seconds per call. No state and no lock of its own: calls may run on
// several request threads at once, each blocking its caller.
//
// The router's requests' work on the shared parts is router_ask/routing.h.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai.h"
#include "ai/unanswered.h"
#include "router/router.h"

namespace router {

class Router {
 public:
  virtual ~Router() = default;
  // The candidates naming "__new__" or an offered agent, in the answer's order.
  virtual std::expected<std::vector<Candidate>, ai::Unanswered> route(std::string_view text,
                                                                      const std::vector<AgentView>& agents) const = 0;
  // The folder (the offered choice's real path) and the agent kind.
  virtual std::expected<FolderPick, ai::Unanswered> pick_folder(std::string_view text,
                                                                const std::vector<Folder>& folders,
                                                                const std::vector<AgentView>& agents) const = 0;
};

class SettingsRouter final : public Router {
 public:
  std::expected<std::vector<Candidate>, ai::Unanswered> route(std::string_view text,
                                                              const std::vector<AgentView>& agents) const override;
  std::expected<FolderPick, ai::Unanswered> pick_folder(std::string_view text, const std::vector<Folder>& folders,
                                                        const std::vector<AgentView>& agents) const override;
};

// The service's requests and their readers (router_ask/replies.h): the agents'
// texts are scrubbed here; the suggest text comes scrubbed.
std::expected<std::vector<Candidate>, ai::Unanswered> ask_route(ai::Service& service, std::string_view text,
                                                                const std::vector<AgentView>& agents,
                                                                ai::milliseconds limit);
std::expected<FolderPick, ai::Unanswered> ask_folder(ai::Service& service, std::string_view text,
                                                     const std::vector<Folder>& folders,
                                                     const std::vector<AgentView>& agents, ai::milliseconds limit);
std::expected<std::vector<std::string>, ai::Unanswered> ask_steps(ai::Service& service, std::string_view text,
                                                                  ai::milliseconds limit);

// Up to three next steps after an agent's recent words (scrubbed, then
// their last 4,000 characters sent); `Off` also while `suggest_next_steps`
// is off.
std::expected<std::vector<std::string>, ai::Unanswered> suggest(std::string_view text);

}  // namespace router
