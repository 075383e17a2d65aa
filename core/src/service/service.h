// The one object of `serve` that request handlers and loops work on. A
// copy is cheap and shares every part: each connection thread and loop
// keeps its own. Each mutable part sits behind its own named lock, and no
// lock is held while the pane server is driven or a thread sleeps.
//
// Its handlers live in files of their own: the answer gates (gates.cpp),
// answering (answering.cpp), forms (forms.cpp), the poll view and the
// allowing requests (poll.cpp), agents talking (talking.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allow/allow.h"
#include "clock/clock.h"
#include "inbox/inbox.h"
#include "overlap/overlap.h"
#include "panex/error.h"
#include "panex/records.h"
#include "process/process.h"
#include "question/question.h"
#include "router/router.h"
#include "service/envelope.h"
#include "service/flockets.h"
#include "service/launch.h"
#include "service/params.h"
#include "service/ready.h"
#include "service/secret.h"
#include "service/source.h"
#include "session/session.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "vorn/vorn.h"

namespace service {

// A question copied out of the inbox with the place of its agent.
struct Asking {
  question::Question question;
  panex::Origin origin = panex::Origin::Yours;
  std::string pane_id;
};

// What an answer that the service gives by itself (a standing allowance,
// a batch of reads) did: the chosen label, and whether the question left
// the screen within the 2 s after it.
struct Answered {
  std::string label;
  bool gone = false;
};

// The failure of every refusal of a phone's request.
Failure not_from_phone(std::string message);

// Whether a command shown on a card would be cut: more than 4 lines, or
// more than 300 characters counting one per line break.
bool card_cuts(std::string_view command);

class Service {
 public:
  // `clock` paces every screen watch and the answers' follow-up.
  Service(locks::Shared<inbox::Inbox> inbox, Flockets flockets, locks::Shared<vorn::Setup> setup,
          locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk,
          clocks::Clock& clock = clocks::real());

  // Binds the app socket and serves it on this thread; returns only with
  // the failure of setting up.
  std::string listen();

  // Answers one connection's lines in order until it ends.
  void serve(process::Fd connection);

  // The reply line for one request line, without its line feed.
  std::string respond(std::string_view line);

  // The handler of `method`; an unknown method is the failure
  // "unknown_method".
  Outcome dispatch(std::string_view method, const nlohmann::json& params);

  // The shared parts, as the request handlers reach them.
  locks::Named<inbox::Inbox>& inbox() const { return *inbox_; }
  const Flockets& flockets() const { return flockets_; }
  locks::Named<vorn::Setup>& setup() const { return *setup_; }
  locks::Named<Launches>& launches() const { return *launches_; }
  locks::Named<Moves>& moves() const { return *moves_; }
  ready::ReadyAgent& ready() { return ready_; }

  // Answer gates: each gives a refusal, or none and the request goes on.
  // Answering, typing and stopping agents outside the pane servers.
  std::optional<Failure> only_read(std::string_view method, const nlohmann::json& params);
  // A phone may not pick a choice that lasts or one of kind chat.
  std::optional<Failure> phone_may_answer(const std::string& target, std::uint8_t key);
  // A spoken yes may not allow a risky request or a command too long to read.
  std::optional<Failure> voice_may_answer(const std::string& target, std::uint8_t key);
  // The phone's stop: the keys known to stop the agent's kind; {"sent": true}.
  Outcome stop_from_phone(const std::string& target);

  // Answering: "inbox.answer". Presses the choice's keys (or types the
  // text) while the same question is still on screen, once per question.
  Outcome answer(const std::string& target, const std::string& question, std::uint8_t key,
                 const std::optional<std::string>& text, Source source);
  // The question the screen still shows, when it is `question`; else the
  // screen's reading is stored and the answer is "stale".
  std::expected<question::Question, Failure> still_asking(panex::Origin origin, const std::string& pane_id,
                                                          const std::string& target,
                                                          const question::Question& question);
  // The target's question when it is a form taking several answers, read
  // with certainty.
  std::expected<Asking, Failure> several_answers(const std::string& target);
  // Claims the question for one answer; gives the claim it replaced.
  std::expected<std::optional<std::string>, Failure> claim(const std::string& target, const std::string& question);
  // Follows the screen for 2 s; whether the answered question left it.
  bool follow(panex::Origin origin, const std::string& pane_id, const std::string& target,
              const question::Question& question);
  // The answer of a standing allowance or of a batch of reads: `key` on
  // the question `question`, which must still be on screen and, when
  // `same` is given, still have that allowance key.
  std::expected<Answered, Failure> answer_checked(const std::string& target, const std::string& question,
                                                  std::uint8_t key, const std::optional<allow::Same>& same);
  // One pass of the allowance loop: answers every question a standing
  // allowance covers now, and leaves each one it couldn't to the person.
  void answer_allowed();
  // An answer to a question held by Claude Code's permission hook for an
  // agent outside the pane servers, given back as the hook's decision;
  // none when the target's question isn't held there.
  std::optional<Outcome> answer_by_hook(const std::string& target, const std::optional<std::string>& question,
                                        std::uint8_t key, Source source);

  // Forms: "inbox.toggle", "inbox.submit" and "inbox.screen".
  Outcome toggle(const std::string& target, const std::string& question, std::uint8_t key, Source source);
  Outcome submit(const std::string& target, const std::string& question);
  Outcome screen(const std::string& target);

  // "inbox.list": the app's whole poll view. Never fails.
  nlohmann::json inbox_list(const nlohmann::json& params);
  // "inbox.allow_reads": answers each named read that still waits.
  Outcome allow_reads(const ReadsParams& reads);
  // "allow.add": a standing allowance that also answers the question now.
  Outcome allow_add(const AllowParams& allowing);

  // "talk.ask": the person asks one agent for another. Takes the params
  // undecoded: the phone is refused before they are read.
  Outcome talk_ask(const nlohmann::json& params);
  // "talk.decide": the person's decision on a message waiting for approval.
  Outcome talk_decide(const DecideParams& decided);

  // The agents the router may send to, in the order the app lists them.
  std::vector<router::AgentView> agent_views();
  // What the agent's transcript says of it.
  std::optional<session::Summary> summary(const inbox::Entry& entry);

  // Background loops; each starts its own thread and returns at once.
  void give_tools_to_running_agents(locks::Shared<talk::Tokens> tokens);
  void keep_an_agent_ready();
  void explain_questions();
  void answer_allowed_questions();
  void watch_away();
  void keep_marks();
  void conduct();

 private:
  // Types into a typed choice of a several-answers form and ticks it.
  Outcome type_ticked(const Asking& form, const std::string& target, std::uint8_t key, const std::string& text);
  // Checks the screen still asks, claims the question, sends with `send`
  // (given the fresh reading) and follows the screen; the claim is given
  // back only when sending failed.
  struct Sent {
    nlohmann::json result;
    bool gone = false;
  };
  using Send = std::function<Outcome(const question::Question& fresh)>;
  std::expected<Sent, Failure> send_claimed(const Asking& asking, const std::string& target, const Send& send);
  // A copy of the target's entry.
  std::optional<inbox::Entry> entry_of(const std::string& target);
  // Now in whole seconds since the Unix epoch; 0 before it.
  std::uint64_t wall_seconds() const;
  // One entry of the poll view: its own keys and those describing it.
  nlohmann::json described(const inbox::Entry& entry);
  std::optional<overlap::Agent> overlaps(const inbox::Entry& entry, session::Sessions& sessions);

  locks::Shared<inbox::Inbox> inbox_;
  Flockets flockets_;
  locks::Shared<vorn::Setup> setup_;
  locks::Shared<panex::Size> size_;
  locks::Shared<session::Sessions> sessions_;
  locks::Shared<Launches> launches_;
  locks::Shared<Moves> moves_;
  std::shared_ptr<Secret> secret_;
  locks::Shared<talk::Talk> talk_;
  locks::Shared<overlap::Tracker> overlaps_;
  clocks::Clock* clock_;
  ready::ReadyAgent ready_;
};

// A pane-server error as a request's failure: "panex_failed" with its text.
Failure from_panex(const panex::Error& error);

}  // namespace service
