// The one client of the maker's AI service: a JSON POST per question with
// the service's bearer credential, every way a call can fail folded into
// `ai::Unanswered`, and the base-address rule the other web clients reuse.
// It only sends and receives: each caller builds its own request and reads
// its own reply (risk_model, explain_model, router_ask, conductor/model).
//
//   if (auto url = ai::service_url())
//     if (auto reply = ai::shared(*url)->call("/v1/label", body, std::chrono::seconds(2))) ...
//
// Callers check the person's `never_send_to_model` first, and scrub what
// they send; this client does neither.
//
// Locks: "ai client lock" guards only the shared slot, "token lock" only
// the cached credential; neither is held while the network is asked, so
// several calls may be in flight on one client. Calls block their caller.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/credentials.h"
#include "ai/unanswered.h"
#include "base/clock/clock.h"
#include "base/env/env.h"
#include "sync/sync.h"

namespace ai {

using std::chrono::milliseconds;

// Lets `service_url` read VORN_AI_URL from `env`. Set once, at start, by
// the commands that run the service (`serve` and `host`) with the process's
// own; tests give theirs, which must outlive the calls. Other commands never
// read it.
void use_env_url(const env::Env& env = env::process());

// The base address: VORN_AI_URL when allowed and set, else the built-in one;
// nothing when the value set can't be used.
std::optional<std::string> service_url();
// The address to use for an optional setting: trimmed, without trailing
// "/"; HTTPS, or plain HTTP to 127.0.0.1, localhost or [::1] with a port.
std::optional<std::string> pick_url(std::optional<std::string_view> value);

// The kind a 429 answer means, from its body's "error".
Unanswered refusal(Unanswered kind, std::string_view body);

class Service {
 public:
  // `trust`: certificates to trust instead of the system's (stand-ins).
  Service(std::string base, std::shared_ptr<Credentials> credentials,
          std::optional<std::filesystem::path> trust = std::nullopt, clocks::Clock& clock = clocks::real());

  const std::string& base() const { return base_; }
  const Credentials& credentials() const { return *credentials_; }
  const std::optional<std::filesystem::path>& trust() const { return trust_; }

  // POSTs the body to base + path; the reply's JSON value.
  std::expected<nlohmann::json, Unanswered> call(std::string_view path, const nlohmann::json& body, milliseconds limit);
  // The cached credential, or a fresh one; the cloud-control client speaks with it too.
  std::expected<std::string, Unanswered> bearer();

 private:
  void forget_bearer();

  std::string base_;
  std::shared_ptr<Credentials> credentials_;
  std::optional<std::filesystem::path> trust_;
  clocks::Clock& clock_;
  locks::Named<std::optional<Credential>> cached_{"token lock"};
};

// The process's one client for this address and the current credential
// source, made on first use and kept so its credential is reused.
std::shared_ptr<Service> shared(const std::string& base);

// The credential source `shared` builds clients with: the keychain item.
// Tests point it at a store of their own, or give certificates to trust.
void use_credentials(std::shared_ptr<Credentials> credentials, std::optional<std::filesystem::path> trust);

}  // namespace ai
