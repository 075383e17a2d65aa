// The client of the maker's cloud-control service, which makes, wakes and
// deletes the person's cloud machine and hears the cloud machine's ready
// and idle reports. The Mac speaks with the person's bearer credential,
// the cloud machine with its machine token; every operation is one
// request, answered by the JSON value of a 2xx answer or a `Refused`.
//
//   auto control = cloud::control::Control::for_mac(base, bearer);
//   auto machine = control.request("GET", "/v1/cloud/machine");
//   if (!machine) log(machine.error().text());      // "no_machine (404)"
//
// HTTPS with the peer's certificate and name checked, plain HTTP only to
// this machine (base/http), and no redirect followed, so the credential
// never reaches another host; it is never logged. A client is an immutable
// value: any thread may use one at any time. A request blocks its thread
// for at most 30 s; nothing is retried here.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env/env.h"

namespace cloud::control {

struct Refused {
  uint16_t status = 0;  // 0: no answer came
  std::string message;  // the service's `error` word, "refused", or "unreachable: ..."
  // "{message} ({status})".
  std::string text() const;
  bool operator==(const Refused&) const = default;
};

using Answer = std::expected<nlohmann::json, Refused>;

// An answer of `status` with `body`: the JSON value (null when the body
// isn't JSON) of a 2xx, else the refusal with the service's `error` word.
Answer answer_of(unsigned status, std::string_view body);

class Control {
 public:
  // The cloud machine's: VORN_AI_URL and VORN_MACHINE_TOKEN, both set and
  // not empty; none otherwise.
  static std::optional<Control> for_machine(const env::Env& env = env::process(),
                                            std::optional<std::filesystem::path> trust = std::nullopt);
  // The Mac's, with the person's bearer credential. `trust`: certificates
  // to trust instead of the system's (stand-ins).
  static Control for_mac(std::string_view base, std::string_view bearer,
                         std::optional<std::filesystem::path> trust = std::nullopt);

  // `method` to the base address followed by `path`, with `body` as JSON
  // when given. A body that isn't JSON reads as null.
  Answer request(std::string_view method, std::string_view path,
                 const std::optional<nlohmann::json>& body = std::nullopt) const;

  Answer create(std::string_view pair_key, const std::optional<std::string>& region, std::string_view lang) const;
  Answer delete_machine() const;
  Answer wake() const;
  Answer paired(std::string_view pair_id) const;
  Answer machine_away(std::string_view device_id, const std::vector<std::string>& marks) const;
  Answer ready(std::string_view room, std::string_view version, bool cold, std::string_view reason) const;
  Answer idle(int64_t idle_since, uint64_t agents, uint64_t questions) const;

  // Without trailing "/".
  const std::string& base() const { return base_; }

 private:
  Control(std::string_view base, std::string authorization, std::optional<std::filesystem::path> trust);
  std::string base_;
  std::string authorization_;  // the whole Authorization value: a secret
  std::optional<std::filesystem::path> trust_;
};

}  // namespace cloud::control
