/*
 * Turns requests about runs into calls to the conductor and its answers into JSON. Requests that
 * act on agents first build a Hands from the home folder and the service, while those that only
 * name a run or a file go straight to the conductor. Runs are kept by the conductor, not here.
 */
#include "service/conductor_requests.h"

#include "conductor/conductor.h"
#include "conductor_call/conductor_call.h"
#include "task_start/task_start.h"

namespace service {

using task_start::home_root;

namespace {

Failure refused(std::string sentence) {
  return Failure{std::string(failure_code::conductor_refused), std::move(sentence)};
}

// Serves the calls that either return a value or refuse with a sentence; whatever the value's
// type, it must convert to JSON.
template <class T>
Outcome replied(std::expected<T, std::string> outcome) {
  if (!outcome) return std::unexpected(refused(std::move(outcome.error())));
  return nlohmann::json(std::move(*outcome));
}

Outcome list(Parts&) { return nlohmann::json{{"runs", conductor::list()}}; }

Outcome split(Parts& service, const SplitParams& p) {
  // The outcome is returned as it is, so split_goal chooses its own failures.
  return conductor_call::split_goal(service, p, home_root(service.env()));
}

// Beginning a run has three results: a refusal, notes that the person must confirm first, or the
// run itself.
Outcome start(Parts& service, const StartParams& p) {
  conductor_call::Hands hands(home_root(service.env()), service);
  auto begun = conductor::begin(p.goal, p.name, p.parts, home_root(service.env()), p.confirm, hands);
  if (!begun) return std::unexpected(refused(std::move(begun.error())));
  // Notes are a successful reply, not a failure. The app can show them and send the request again
  // with `confirm` set.
  if (auto* notes = std::get_if<conductor::Notes>(&*begun))
    return nlohmann::json{{"outcome", "needs_confirm"}, {"notes", notes->notes}};
  return std::get<nlohmann::json>(std::move(*begun));
}

Outcome start_anyway(Parts& service, const PartParams& p) {
  conductor_call::Hands hands(home_root(service.env()), service);
  return replied(conductor::start_anyway(p.run_id, p.part, hands));
}

Outcome retry(Parts& service, const PartParams& p) {
  conductor_call::Hands hands(home_root(service.env()), service);
  return replied(conductor::retry(p.run_id, p.part, hands));
}

Outcome together(Parts&, const RunParams& p) { return replied(conductor::together(p.run_id)); }

Outcome changes(Parts&, const RunParams& p) { return replied(conductor::changes(p.run_id)); }

Outcome diff(Parts&, const DiffParams& p) { return replied(conductor::diff(p.run_id, p.root, p.path)); }

// Dismissing needs the hands too, unlike the other requests that take only a run's id.
Outcome dismiss(Parts& service, const RunParams& p) {
  conductor_call::Hands hands(home_root(service.env()), service);
  return replied(conductor::dismiss(p.run_id, hands));
}

}  // namespace

std::span<const Method> conductor_methods() {
  static const Method rows[] = {
      {"conductor.list", plain<list>},
      {"conductor.split", decoded<SplitParams, split>},
      {"conductor.start", decoded<StartParams, start>},
      {"conductor.start_anyway", decoded<PartParams, start_anyway>},
      {"conductor.retry", decoded<PartParams, retry>},
      {"conductor.changes", decoded<RunParams, changes>},
      {"conductor.dismiss", decoded<RunParams, dismiss>},
      {"conductor.together", decoded<RunParams, together>},
      {"conductor.diff", decoded<DiffParams, diff>},
  };
  return rows;
}

}  // namespace service
