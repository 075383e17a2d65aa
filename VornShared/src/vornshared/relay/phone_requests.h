// What a phone paired with the cloud machine asks of it besides answers:
// start a task, bring a project's work back to the Mac (both signed over
// fixed bytes, common/relay_signed.h, which the machine's room rebuilds),
// and sign an agent in there. The bodies of "task_start", "bring_back",
// "sign_in", "sign_in_input" and "sign_in_cancel".
//
//   if (auto problem = TaskStart::problem(request)) ...   // never sent
//   auto bytes = TaskStart::bytes(room, deviceId, requestId, project, kind, request, seq, signedAt);
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/phone_answer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

struct TaskStart {
  std::string requestId;  // 32 lower-case hexadecimal characters
  std::string project;
  std::string kind;
  std::string request;  // as typed, tidied
  std::string deviceId;
  std::int64_t signedAt = 0;
  std::optional<std::string> signature;  // base64 of the raw P-256 signature over `bytes`

  static std::string bytes(std::string_view room, std::string_view deviceId, std::string_view requestId,
                           std::string_view project, std::string_view kind, std::string_view request, std::uint64_t seq,
                           std::int64_t signedAt);
  // As a typed answer's, with CloudWire::requestMost characters at most.
  static std::optional<PhoneText::Problem> problem(std::string_view request);
  bool operator==(const TaskStart&) const = default;
};

// The one record written with an absent member: "task_id" is null then.
struct BringBackRequest {
  std::string requestId;
  std::string project;
  std::optional<std::string> taskId;
  std::string deviceId;
  std::int64_t signedAt = 0;
  std::optional<std::string> signature;

  static std::string bytes(std::string_view room, std::string_view deviceId, std::string_view requestId,
                           std::string_view project, const std::optional<std::string>& taskId, std::uint64_t seq,
                           std::int64_t signedAt);
  bool operator==(const BringBackRequest&) const = default;
};

struct SignInRequest {
  std::string requestId;
  std::string kind;
  std::string deviceId;
  bool operator==(const SignInRequest&) const = default;
};

struct SignInInput {
  static constexpr std::size_t most = 512;  // user-perceived characters

  std::string requestId;
  std::string job;  // the sign-in job of the host status
  std::string text;
  std::string deviceId;

  // Not empty, `most` characters at most, no scalar below 32 nor 127.
  static bool fits(std::string_view text);
  static bool hasControl(std::string_view text);
  bool operator==(const SignInInput&) const = default;
};

struct SignInCancel {
  std::string requestId;
  std::string job;
  std::string deviceId;
  bool operator==(const SignInCancel&) const = default;
};

inline auto json_record(const TaskStart*) {
  using T = TaskStart;
  return json::record("TaskStart", json::required("request_id", &T::requestId), json::required("project", &T::project),
                      json::required("kind", &T::kind), json::required("request", &T::request),
                      json::required("device_id", &T::deviceId), json::required("signed_at", &T::signedAt),
                      json::field("signature", &T::signature));
}
inline auto json_record(const BringBackRequest*) {
  using B = BringBackRequest;
  return json::record("BringBackRequest", json::required("request_id", &B::requestId),
                      json::required("project", &B::project), json::field("task_id", &B::taskId),
                      json::required("device_id", &B::deviceId), json::required("signed_at", &B::signedAt),
                      json::field("signature", &B::signature));
}
inline auto json_record(const SignInRequest*) {
  using S = SignInRequest;
  return json::record("SignInRequest", json::required("request_id", &S::requestId), json::required("kind", &S::kind),
                      json::required("device_id", &S::deviceId));
}
inline auto json_record(const SignInInput*) {
  using S = SignInInput;
  return json::record("SignInInput", json::required("request_id", &S::requestId), json::required("job", &S::job),
                      json::required("text", &S::text), json::required("device_id", &S::deviceId));
}
inline auto json_record(const SignInCancel*) {
  using S = SignInCancel;
  return json::record("SignInCancel", json::required("request_id", &S::requestId), json::required("job", &S::job),
                      json::required("device_id", &S::deviceId));
}

}  // namespace VornShared
