// The model's explanations of waiting questions: a loop that puts the
// agent's own words into a rule explanation once, and asks the AI service
// once per question for an explanation in both languages, which replaces
// the rule one. Also the filter that keeps reassurances out of every why.
//
// Thread rule: one thread of its own, a pass after each change of the
// inbox and every 400 ms while a question may still get the agent's words,
// so they join it soon after they are written; it alone owns the progress
// table. It works on the shared listing (no copy) and takes the
// inbox lock only to take it and to store a result, never while the model
// is asked. With explaining off a pass is one look under the lock; with it
// on, a pass with no new question walks the listing in memory only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ai/ai.h"
#include "base/clock/clock.h"
#include "base/env/env.h"
#include "explain/explain.h"
#include "inbox/inbox.h"
#include "risk/risk.h"
#include "sync/sync.h"

namespace explain::model {

// What the agent last said, given an entry; none when unknown.
using Context = std::function<std::optional<std::string>(const inbox::Entry&)>;

// What the explainer is given; every text already scrubbed. At most one of
// command, file and dialog.
struct Asked {
  std::string kind;
  risk::Risk risk;
  std::optional<std::string> folder;
  std::optional<std::string> command;
  std::optional<std::string> file;
  std::optional<std::string> dialog;
  std::optional<std::string> said;  // the last 1,200 characters
  bool operator==(const Asked&) const = default;
};

class Explainer {
 public:
  virtual ~Explainer() = default;
  virtual std::optional<Explanation> explain(const Asked& asked) = 0;
};

// Asks the AI service (4 s), unless the settings say nothing goes to a model.
class Haiku final : public Explainer {
 public:
  // The settings are read in `env`'s settings folder at each call.
  explicit Haiku(const env::Env& env = env::process()) : env_(&env) {}
  std::optional<Explanation> explain(const Asked& asked) override;

 private:
  const env::Env* env_;
};

struct Progress {
  clocks::Steady since;    // when a pass first saw the question
  bool said_done = false;  // the agent's words were found and tried
  bool asked = false;      // handed to the explainer
};

// By question id.
using Table = std::unordered_map<std::string, Progress>;

// One pass; the number of questions handed to the explainer.
std::size_t sweep(locks::Named<inbox::Inbox>& inbox, Explainer& explainer, const Context& words, Table& table,
                  clocks::Clock& clock);

// Whether a question of the table may still get the agent's words, which
// come to its files rather than the inbox: the loop looks again meanwhile.
bool awaits_words(const Table& table, clocks::Steady now);

// Starts the loop's thread and returns.
void explain_forever(locks::Shared<inbox::Inbox> inbox, Context words, clocks::Clock& clock = clocks::real());

// Asks the service to explain what was asked (its texts come scrubbed);
// none when there is no answer or it can't be read.
std::optional<Explanation> ask(ai::Service& service, const Asked& asked, std::chrono::milliseconds limit);

// The AI service's answer {"what_en", "why_en", "what_fr", "why_fr"} as a
// model explanation, or none when any part is missing, empty or reassures.
std::optional<Explanation> read_answer(std::string_view reply);

// The text on one line; cut to `most` characters with "…"; none when empty.
std::optional<std::string> line(std::string_view text, std::size_t most);

}  // namespace explain::model
