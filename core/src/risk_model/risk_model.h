// The model's second look at waiting commands: a loop that sends each
// command the rules rated low or check to the AI service once, and raises
// the rating when the model judges it riskier. It never lowers a rating and
// never touches a risky or model rating.
//
// Thread rule: one thread of its own, a sweep after each change of the
// inbox, so a raised rating reaches it while the person still reads the
// question, and a quiet inbox costs no wake-up. The
// inbox lock is taken briefly to take the shared listing (no copy) and to
// store each result, never while the model is asked. A sweep with no new
// question walks the listing in memory only: no file, no program, no
// request.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ai/ai.h"
#include "base/env/env.h"
#include "inbox/inbox.h"
#include "risk/risk.h"
#include "sync/sync.h"

namespace risk::model {

class Rater {
 public:
  virtual ~Rater() = default;
  virtual std::optional<Risk> rate(const std::string& command, const Risk& rules,
                                   const std::optional<std::string>& folder) = 0;
};

// Asks the AI service, unless the settings (read in `env`'s settings
// folder at each call) say nothing goes to a model.
class Haiku final : public Rater {
 public:
  explicit Haiku(const env::Env& env = env::process()) : env_(&env) {}
  std::optional<Risk> rate(const std::string& command, const Risk& rules,
                           const std::optional<std::string>& folder) override;

 private:
  const env::Env* env_;
};

// The ids of questions already sent; kept by the loop for its life.
using Rated = std::set<std::string, std::less<>>;

// One pass over the inbox; the number of candidates it handled.
std::size_t sweep(locks::Named<inbox::Inbox>& inbox, Rater& rater, Rated& rated);

// Starts the loop's thread and returns.
void raise_forever(locks::Shared<inbox::Inbox> inbox);

// Asks the service for its label of the command (every text scrubbed);
// none when there is no answer or it can't be read.
std::optional<Risk> label(ai::Service& service, std::string_view command, const Risk& rules,
                          const std::optional<std::string>& folder, std::chrono::milliseconds limit);

// The AI service's answer {"level", "reason"}: a model rating with the
// reason on one line of at most 80 characters without trailing ".", or none.
std::optional<Risk> read_answer(std::string_view reply);

}  // namespace risk::model
