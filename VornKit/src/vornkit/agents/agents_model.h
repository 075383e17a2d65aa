// The agents: their set-up and fresh installs, outside agents and hooks,
// their colours, the commands on one agent, its conversation and terminal
// screen, routing a request, agents talking to each other, and overlaps of
// agents editing the same files. Runs on the main queue: every member is
// read and written there; its service calls come back to it.
#pragma once

#include "vornkit/agents/agent_replies.h"
#include "vornkit/agents/agent_setup.h"
#include "vornkit/agents/outside_agents.h"
#include "vornkit/agents/overlap_watch.h"
#include "vornkit/agents/talk_words.h"
#include "vornkit/helpers/clock.h"
#include "vornkit/settings/vorn_settings.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/talk.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

class AgentsModel : public FeatureModel<AgentsModel> {
 public:
  using FeatureModel::FeatureModel;

  // ---- commands on one agent (agent_commands.cpp) ----
  void interrupt(const std::string& target, std::function<void(Outcome<Ignored>)> done);
  void move(const std::string& target, std::function<void(Outcome<Ignored>)> done);
  void type(const std::string& text, const std::string& into, std::function<void(Outcome<Ignored>)> done);
  void suggestions(const std::string& target, std::function<void(Outcome<std::vector<std::string>>)> done);
  void providers(std::function<void(Outcome<std::vector<ProviderStatus>>)> done);

  // ---- chat, terminal screen and routing (chat_and_routing.cpp) ----
  void chat(const std::string& target, std::function<void(Outcome<ChatReply>)> done);
  void terminal(const std::string& target, std::function<void(Outcome<TerminalScreen>)> done);
  void preview(const std::string& text, std::function<void(Outcome<RoutePreview>)> done);
  // `to` a running agent's target, or newAgentTarget.
  struct Sending {
    std::string text;
    std::string to;
    bool confirm = false;
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<std::string> directory;
    bool spoken = false;
  };
  void send(const Sending& request, std::function<void(Outcome<SendOutcome>)> done);

  // ---- set-up (agent_page.cpp, agent_setup_model.cpp, outside_agents.cpp) ----
  // Fresh installs, outside agents and hooks, colours.
  Field<FreshAgents> fresh;
  Field<std::optional<Instant>> freshAsked;  // when followFresh last asked for the set-up list
  Field<std::optional<VornShared::Entry>> firstRun;
  Field<std::optional<std::string>> firstRunShown;  // the target of the first run last opened
  void agentsSetup(std::function<void(Outcome<std::vector<AgentSetup>>)> done);
  void installAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void signInAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void cancelAgentSetup(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void readFresh(const std::vector<AgentSetup>& agents);
  // After each successful poll, with the entries it listed.
  void followFresh(const std::vector<VornShared::Entry>& entries, Done done);
  void firstRunOpened();
  // The last move of the entry's agent in the current inbox list.
  std::optional<VornShared::AgentMove> moveOf(const VornShared::Entry& entry) const;
  static std::string moveLine(const VornShared::AgentMove& move);
  void moveIn(const VornShared::Entry& entry);
  void hookStatus(std::function<void(Outcome<HookStatus>)> done);
  void setHook(bool on, std::function<void(Outcome<HookStatus>)> done);
  // The colour index of the agent among the inbox's and the talk's agents.
  int hue(const std::string& identifier) const;

  // ---- overlaps: agents editing the same files (overlaps.cpp) ----
  Field<OverlapWatch> overlapWatch;
  // Overlap ids the person hid; kept for the model's life only.
  Field<std::set<std::string>> hiddenOverlaps;
  std::vector<VornShared::Overlap> overlaps() const;
  std::optional<VornShared::Overlap> overlap(const VornShared::Entry& entry) const;
  std::optional<VornShared::Overlap> pendingOverlap(const VornShared::Entry& entry) const;
  void hideOverlap(const VornShared::Overlap& overlap);
  // Sends the overlap's prepared words to the agent; never fails.
  void askToWait(const std::string& agent, const VornShared::Overlap& overlap, bool confirm,
                 std::function<void(SendOutcome)> done);
  // The poll step: announces each overlap once.
  void watchOverlaps();

  // ---- agents talking to each other (agent_talk.cpp) ----
  void talkBook(std::function<void(Outcome<VornShared::TalkBook>)> done);
  void decide(std::uint64_t message, const VornShared::TalkDecision& decision,
              std::function<void(Outcome<Ignored>)> done);
  void resumeThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void stopThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void dismissThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void revoke(const VornShared::TalkPair& pair, std::function<void(Outcome<Ignored>)> done);
  // The new thread's id, after a poll.
  void askAgent(const std::string& from, const std::string& to, const std::string& text,
                std::function<void(Outcome<std::string>)> done);
  void addNote(const std::string& topic, const std::string& text, std::function<void(Outcome<Ignored>)> done);
  void clearTalk(std::function<void(Outcome<Ignored>)> done);
  std::vector<VornShared::Entry> askable(const VornShared::Entry& from) const;
  std::optional<VornShared::TalkMessage> waitingRequest(const VornShared::Entry& from) const;
  // The thread the entry's agent is in, and the other agent's name.
  std::optional<std::pair<VornShared::TalkThread, std::string>> talking(const VornShared::Entry& entry) const;
  bool needsTerminal(const VornShared::Entry& entry) const;

 private:
  // Marks the first run of a ready kind among the entries, while one waits.
  void findFirstRun(const std::vector<VornShared::Entry>& entries);
};

}  // namespace VornKit
