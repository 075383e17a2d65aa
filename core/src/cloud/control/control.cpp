/*
 * Each named operation builds a path and a JSON body and goes through `request`, which adds the
 * credential, sends it and hands the status and body to `answer_of` to sort into value or refusal.
 * The credential's scheme is fixed when a client is made, by `for_machine` or `for_mac`. The
 * methods are const and share only the members set in the constructor.
 */
#include "cloud/control/control.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"

namespace cloud::control {

using Json = nlohmann::json;

namespace {

constexpr std::chrono::seconds kLimit{30};

std::string trimmed(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

}  // namespace

std::string Refused::text() const { return fmt::format("{} ({})", message, status); }

Control::Control(std::string_view base, std::string authorization, std::optional<std::filesystem::path> trust)
    : base_(trimmed(base)), authorization_(std::move(authorization)), trust_(std::move(trust)) {}

std::optional<Control> Control::for_machine(const env::Env& env, std::optional<std::filesystem::path> trust) {
  auto base = env.value("VORN_AI_URL");
  auto token = env.value("VORN_MACHINE_TOKEN");
  if (!base || !token) return std::nullopt;
  return Control(*base, "Machine " + *token, std::move(trust));
}

Control Control::for_mac(std::string_view base, std::string_view bearer, std::optional<std::filesystem::path> trust) {
  return Control(base, "Bearer " + std::string(bearer), std::move(trust));
}

Answer Control::request(std::string_view method, std::string_view path, const std::optional<Json>& body) const {
  http::Request request{.method = std::string(method),
                        .url = base_ + std::string(path),
                        .headers = {{"Authorization", authorization_}, {"Accept", "application/json"}},
                        .body = body ? json::wire(*body) : std::string()};
  auto response = http::send(request, {.limit = kLimit, .trust = trust_});
  // Status 0 can't be mistaken for an HTTP status, so callers can tell a failed connection from a
  // refusal.
  if (!response) return std::unexpected(Refused{0, "unreachable: " + response.error().detail});
  return answer_of(response->status, response->body);
}

Answer answer_of(unsigned status, std::string_view body) {
  auto value = json::parse(body);
  Json read = value ? std::move(*value) : Json();
  // Success is decided by the status alone: a 204 with an empty body gives null, and a 200 with an
  // "error" member is still a value. A 302 falls through as a refusal.
  if (status >= 200 && status <= 299) return read;
  // The type checks keep `get` from throwing on an odd body: 404 with {"error":"no_machine"} gives
  // "no_machine", while an HTML 502 or a numeric "error" gives "refused".
  auto error = read.is_object() ? read.find("error") : read.end();
  std::string message = read.is_object() && error != read.end() && error->is_string() ? error->get<std::string>()
                                                                                      : std::string("refused");
  return std::unexpected(Refused{static_cast<uint16_t>(status), std::move(message)});
}

Answer Control::create(std::string_view pair_key, const std::optional<std::string>& region,
                       std::string_view lang) const {
  // Without a region the key is still sent, as null.
  return request("POST", "/v1/cloud/machine",
                 Json{{"pair_key", pair_key}, {"region", region ? Json(*region) : Json()}, {"lang", lang}});
}

Answer Control::delete_machine() const { return request("DELETE", "/v1/cloud/machine", Json{{"confirm", "delete"}}); }

// `Json::object()` sends {}; a plain `Json()` would be null.
Answer Control::wake() const { return request("POST", "/v1/cloud/machine/wake", Json::object()); }

Answer Control::paired(std::string_view pair_id) const {
  return request("POST", "/v1/cloud/machine/paired", Json{{"pair_id", pair_id}});
}

Answer Control::machine_away(std::string_view device_id, const std::vector<std::string>& marks) const {
  return request("POST", "/v1/cloud/machine/away",
                 Json{{"reason", "button"}, {"device_id", device_id}, {"marks", marks}});
}

Answer Control::ready(std::string_view room, std::string_view version, bool cold, std::string_view reason) const {
  return request("POST", "/v1/cloud/host/ready",
                 Json{{"room", room}, {"version", version}, {"cold", cold}, {"reason", reason}});
}

Answer Control::idle(int64_t idle_since, uint64_t agents, uint64_t questions) const {
  return request("POST", "/v1/cloud/host/idle",
                 Json{{"idle_since", idle_since}, {"agents", agents}, {"questions", questions}});
}

}  // namespace cloud::control
