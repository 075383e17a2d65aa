/*
 * Carries the app's cloud actions to the core as named calls and brings each answer back through a
 * completion. Most methods only build parameters and pick a helper: answered() when success alone
 * matters, transfer() when a transfer id comes back, ask() for other replies. ask() makes the call
 * on background_ and delivers the outcome on main_, where passed() turns a CoreError into a
 * CloudFailure and adapts the value. goodbyeHere() skips that path and calls the client on the
 * caller's own thread.
 */
#include "vornkit/cloud_kit/core_cloud.h"

#include "vornshared/words/app_language.h"
#include "vornshared/words/localized.h"

#include <type_traits>

namespace VornKit {

using VornShared::CoreError;
using Json = nlohmann::json;

namespace {

// A reply whose result the app doesn't read: any result is taken.
struct Dropped {};

template <class T>
using Outcome = std::expected<T, CoreError>;

// An absent value is sent as an explicit null, so the key is still present in the parameters.
Json optional(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The client's outcome as the link's, its value changed by `step`.
template <class T, class Step>
auto passed(CloudDone<T> done, Step step) {
  // The returned callback takes any outcome type, so one adapter serves every Reply that ask() is
  // given. On failure step is never run; done gets the wrapped error.
  return [done = std::move(done), step = std::move(step)](auto outcome) {
    if (!outcome) return done(std::unexpected(CloudFailure(std::move(outcome.error()))));
    // This has to be decided at compile time: with a void result there is no value to hand to
    // done, so the other branch would not compile.
    if constexpr (std::is_void_v<T>) {
      (void)step;  // nothing to pass on
      // The empty braces stand for success without a value.
      done({});
    } else {
      done(step(std::move(*outcome)));
    }
  };
}

// For replies that are already what the caller wants: the step returns the value unchanged.
template <class T>
auto passed(CloudDone<T> done) {
  return passed(std::move(done), [](T value) { return value; });
}

}  // namespace

// Reply has to be named by the caller, since no argument reveals it; Then is deduced. The work
// owns its client, method and parameters, so it doesn't reach back into this object while it runs,
// and the shared pointer keeps the client alive until the call is over.
template <class Reply, class Then>
void CoreCloud::ask(std::shared_ptr<VornShared::CoreClient> through, std::string method, Params params, Then then) {
  // Last, so it wins over anything the caller put there.
  params["lang"] = VornShared::AppLanguage::showing();
  background_.run(
      [through = std::move(through), method = std::move(method), params = std::move(params)]() -> Outcome<Reply> {
        // Dropped has no JSON form to decode into, so the raw call is used and only its error is
        // looked at.
        if constexpr (std::is_same_v<Reply, Dropped>) {
          if (auto sent = through->callRaw(method, params); !sent) return std::unexpected(std::move(sent.error()));
          return Dropped{};
        } else {
          // Here a failed call and a successful reply share one type, so the result is returned as
          // it is.
          return through->call<Reply>(method, params);
        }
      },
      main_, std::move(then));
}

// The result is thrown away unread: done learns only whether the call succeeded.
void CoreCloud::answered(std::string method, Params params, CloudDone<void> done) {
  ask<Dropped>(client, std::move(method), std::move(params), passed(std::move(done), [](Dropped) {}));
}

// Success means a transfer id was returned, not that the move has ended; its progress shows in the
// transfers of a later status.
void CoreCloud::transfer(std::string method, Params params, CloudDone<std::string> done) {
  ask<TransferID>(client, std::move(method), std::move(params),
                  passed(std::move(done), [](TransferID id) { return std::move(id.transferId); }));
}

void CoreCloud::status(bool looking, CloudDone<CloudStatus> done) {
  ask<CloudStatus>(client, "cloud.status", {{"looking", looking}}, passed(std::move(done)));
}

void CoreCloud::create(CloudDone<void> done) { answered("cloud.create", {{"region", nullptr}}, std::move(done)); }

void CoreCloud::wake(CloudDone<void> done) { answered("cloud.wake", {}, std::move(done)); }

void CoreCloud::deleteMachine(CloudDone<void> done) {
  answered("cloud.delete", {{"confirm", "delete"}}, std::move(done));
}

void CoreCloud::send(const CloudSource& source, const std::optional<CloudStart>& start, CloudDone<std::string> done) {
  // A source with nothing to send is refused here, without a call to the core.
  if (!source.sends()) {
    CloudRefused refused{VornShared::L("%@ is on Di duver already.", {source.projectName()})};
    // Posted to main_ instead of called directly, so that a refusal reaches done the same way as
    // an answer from ask().
    main_.post([done = std::move(done), refused = std::move(refused)] { done(std::unexpected(refused)); });
    return;
  }
  // Without a start, "then" goes out as null; with one it is an object whose "start" holds the
  // agent kind and the request.
  Json then = nullptr;
  if (start) then = {{"start", {{"kind", start->kind}, {"request", start->request}}}};
  transfer("cloud.send", {{"paths", source.paths()}, {"project", nullptr}, {"then", then}}, std::move(done));
}

void CoreCloud::continueInCloud(const CloudContinue& work, CloudDone<std::string> done) {
  transfer("cloud.continue",
           {{"target", work.target},
            {"folder", work.folder},
            {"kind", work.kind},
            {"title", work.title},
            {"request", work.request},
            {"last_said", optional(work.lastSaid)},
            {"project", work.project}},
           std::move(done));
}

void CoreCloud::bringBack(const std::string& project, const std::optional<std::string>& taskId,
                          const std::optional<std::string>& markId, CloudDone<std::string> done) {
  // The two optional ids are treated differently: a missing task is sent as null, while a missing
  // mark leaves its key out altogether.
  Params params{{"project", project}, {"task_id", optional(taskId)}};
  if (markId) params["mark_id"] = *markId;
  transfer("cloud.bring_back", std::move(params), std::move(done));
}

void CoreCloud::deleteProject(const std::string& project, CloudDone<void> done) {
  answered("cloud.delete_project", {{"project", project}}, std::move(done));
}

// The string handed to done is the id of the new task, taken out of the reply record.
void CoreCloud::startTask(const std::string& project, const std::string& kind, const std::string& request,
                          CloudDone<std::string> done) {
  ask<TaskID>(client, "cloud.task_start", {{"project", project}, {"kind", kind}, {"request", request}},
              passed(std::move(done), [](TaskID id) { return std::move(id.taskId); }));
}

void CoreCloud::signIn(const std::string& kind, CloudDone<CloudSignIn> done) {
  ask<CloudSignIn>(client, "cloud.sign_in", {{"kind", kind}}, passed(std::move(done), [kind](CloudSignIn signIn) {
                     // A reply may leave the kind out, which decodes as empty. The asked kind is
                     // filled in because CloudStatus::signingIn() finds a sign-in by comparing
                     // kinds. The lambda holds its own copy, as the reference is not kept for the
                     // later callback.
                     if (signIn.kind.empty()) signIn.kind = kind;
                     return signIn;
                   }));
}

void CoreCloud::signInInput(const std::string& job, const std::string& text, CloudDone<void> done) {
  answered("cloud.sign_in_input", {{"job", job}, {"text", text}}, std::move(done));
}

// Uses the same core method as signIn(); the added "api_key" is what sets the two requests apart.
// The reply is not read as a sign-in here, so done hears only success or failure.
void CoreCloud::useKey(const std::string& kind, const std::string& key, CloudDone<void> done) {
  answered("cloud.sign_in", {{"kind", kind}, {"api_key", key}}, std::move(done));
}

void CoreCloud::signOut(const std::string& kind, const std::string& what, CloudDone<void> done) {
  answered("cloud.sign_out", {{"kind", kind}, {"what", what}}, std::move(done));
}

void CoreCloud::cancelSignIn(const std::string& job, CloudDone<void> done) {
  answered("cloud.sign_in_cancel", {{"job", job}}, std::move(done));
}

void CoreCloud::cancelTransfer(const std::string& transferId, CloudDone<void> done) {
  answered("cloud.cancel_transfer", {{"transfer_id", transferId}}, std::move(done));
}

// Both push values are optional and go out as null when the phone has none. The host offer in the
// reply reaches done unchanged.
void CoreCloud::addPhone(const CloudPhoneKeys& keys, CloudDone<VornShared::HostOffer> done) {
  ask<VornShared::HostOffer>(client, "cloud.add_phone",
                             {{"device_name", keys.deviceName},
                              {"hpke_key", keys.hpkeKey},
                              {"signing_key", keys.signingKey},
                              {"push_token", optional(keys.pushToken)},
                              {"push_env", optional(keys.pushEnv)}},
                             passed(std::move(done)));
}

void CoreCloud::removePhone(const std::string& deviceId, CloudDone<void> done) {
  answered("cloud.remove_phone", {{"device_id", deviceId}}, std::move(done));
}

void CoreCloud::mark(const std::string& target, bool on, CloudDone<void> done) {
  answered("cloud.mark", {{"target", target}, {"on", on}}, std::move(done));
}

// The client made for this call is moved into the background work, which keeps it alive for as
// long as the call runs.
void CoreCloud::leaving(const std::optional<std::string>& markId, CloudDone<CloudLeaving> done) {
  // Sending the marked agents' latest changes can take minutes: a connection
  // of its own, so the shared client stays free.
  ask<CloudLeaving>(client->waiting(leavingTimeout), "cloud.leaving", {{"mark_id", optional(markId)}},
                    passed(std::move(done)));
}

void CoreCloud::goodbye(const std::string& reason, CloudDone<CloudGoodbye> done) {
  // The work captures a copy of this object, so the original may go away before the call ends. The
  // result already carries CloudFailure, so done takes it without passed().
  background_.run([cloud = *this, reason] { return cloud.goodbyeHere(reason); }, main_, std::move(done));
}

// Blocks the calling thread until the core answers. It doesn't go through ask(), so it has to add
// "lang" and convert the error itself.
CloudResult<CloudGoodbye> CoreCloud::goodbyeHere(const std::string& reason) const {
  auto said =
      client->call<CloudGoodbye>("cloud.goodbye", {{"reason", reason}, {"lang", VornShared::AppLanguage::showing()}});
  if (!said) return std::unexpected(CloudFailure(std::move(said.error())));
  return std::move(*said);
}

void CoreCloud::dismissNotice(const std::string& id, CloudDone<void> done) {
  answered("cloud.dismiss_notice", {{"id", id}}, std::move(done));
}

}  // namespace VornKit
