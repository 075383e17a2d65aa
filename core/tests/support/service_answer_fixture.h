// A service for the answering tests: its inbox and screen watches on a
// manual clock whose every sleep counts ten times (waits pass at once, and
// a 2-s watch takes a few reads), its pane servers a scripted fake `panex`
// whose calls are recorded, and helpers to put agents into the inbox the
// way the pane watcher does.
#pragma once

#include <string>
#include <vector>

#include "support/inbox_fixture.h"
#include "panex/server.h"
#include "support/panex_fake.h"
#include "question/parse.h"
#include "support/question_support.h"
#include "answering/answering.h"
#include "answering/screen.h"
#include "service/allow_requests.h"
#include "service/inbox_answer.h"
#include "service/inbox_form.h"
#include "service/inbox_list.h"
#include "service/inbox_reads.h"
#include "service/internal/gates.h"
#include "service/service.h"

namespace service_test {

using Calls = std::vector<std::vector<std::string>>;
using panex::AgentState;
using panex::Origin;
using question_test::replaced;
using question_test::screen;
using service::Source;

// Claude Code waiting for a prompt: no question on screen.
inline const std::string kIdle = "● Done. The tests pass.\n\n❯ \n";

// "ok", or the failure's code.
inline std::string code(const service::Outcome& outcome) { return outcome ? "ok" : outcome.error().code; }
inline std::string code(const std::optional<service::Failure>& failure) { return failure ? failure->code : "ok"; }

struct Served {
  panex_test::FakePanex fake;
  panex_test::LeapingClock clock{10};
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  locks::Shared<talk::Talk> talk = locks::shared<talk::Talk>("talk lock");
  service::Service service{inbox,
                           {{}, panex::Owned::vorn(fake.dir() / "panex.toml")},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           talk,
                           clock};

  // The agent `name` in pane `pane` of the person's pane server, with the
  // question its screen shows (as `kind` reads it).
  void shows(const std::string& name, const std::string& screen, const std::string& kind = "claude",
             panex::Origin origin = panex::Origin::Yours, const std::string& pane = "%1") {
    auto agent = inbox_fixture::agent(pane, name, panex::AgentState::Blocked, kind);
    inbox->with([&](inbox::Inbox& in) { in.upsert(origin, agent, question::parse_for(kind, screen)); });
  }
  // What the agent's screen reads, in turns: the first screen until the
  // first key press or typed text reaches the agent, then the next, and
  // the last for good. Rules made before this call take precedence.
  void screens(const std::vector<std::string>& turns, const std::string& target = "ada",
               const std::string& pane = "%1") {
    const auto stage = [&](std::size_t n) { return fake.dir() / ("turn-" + target + "-" + std::to_string(n)); };
    for (std::size_t n = turns.size(); n-- > 0;) {
      auto rule = fake.on("read " + target);
      if (n > 0) rule.while_file(stage(n));
      rule.says(turns[n]);
    }
    const std::string counter = (fake.dir() / ("turns-" + target)).string();
    const std::string next = "n=$(cat '" + counter + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + counter +
                             "'; touch '" + (fake.dir() / ("turn-" + target + "-")).string() + "'$n";
    fake.on("send-keys " + target).does(next);
    fake.on("send-text " + pane).does(next);
  }

  const inbox::Entry& entry(const std::string& target) {
    return *inbox->with([&](inbox::Inbox& in) { return in.find(target); });
  }
  std::string question_id(const std::string& target) { return entry(target).question.value().id; }

  // The fake's calls whose first words (after any session) are `verb`,
  // e.g. {"agent", "send-keys"}; given without those words.
  Calls calls_of(const std::vector<std::string>& verb) const {
    Calls out;
    for (auto call : fake.calls()) {
      if (call.size() >= 2 && call[0] == "--session") call.erase(call.begin(), call.begin() + 2);
      if (call.size() < verb.size() || !std::equal(verb.begin(), verb.end(), call.begin())) continue;
      out.emplace_back(call.begin() + static_cast<std::ptrdiff_t>(verb.size()), call.end());
    }
    return out;
  }
  Calls keys() const { return calls_of({"agent", "send-keys"}); }
};

// ada waiting on the question that the screen `shown` reads as.
struct Waiting : Served {
  std::string shown;
  std::string id;
  explicit Waiting(std::string screen_text, const std::string& kind = "claude") : shown(std::move(screen_text)) {
    shows("ada", shown, kind);
    id = question_id("ada");
  }
};

}  // namespace service_test
