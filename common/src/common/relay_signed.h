// The bytes a phone signs with its P-256 key when it starts a task, asks
// for work to be brought back or answers a question, and the cloud
// machine's room checks: text pieces joined by one NUL byte (none at the
// ends), numbers in decimal, texts that may hold anything (the request,
// the typed answer) as standard base64 of their UTF-8 bytes. The phone and
// the room build them from the same values, so both sides use these.
// Pure functions.
//
//   std::string bytes = relay_signed::answer({.room = room, .device_id = id, .question_id = q,
//                                             .key = 2, .seq = seq, .signed_at = at});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relay_signed {

struct Task {
  std::string_view room;
  std::string_view device_id;
  std::string_view request_id;
  std::string_view project;
  std::string_view kind;
  std::string_view request;
  uint64_t seq = 0;
  int64_t signed_at = 0;
};

struct Back {
  std::string_view room;
  std::string_view device_id;
  std::string_view request_id;
  std::string_view project;
  std::optional<std::string_view> task_id;  // none: "-"
  uint64_t seq = 0;
  int64_t signed_at = 0;
};

// Signed in the second form when the answer carries ticked choices or a
// typed text, else in the first.
struct Answer {
  std::string_view room;
  std::string_view device_id;
  std::string_view question_id;
  int64_t key = 0;
  std::optional<std::vector<int64_t>> ticked;  // none: "-"; empty: an empty piece
  std::optional<std::string_view> text;        // none: "-", else "=" and its base64
  uint64_t seq = 0;
  int64_t signed_at = 0;
};

// "v1-task", room, device, request id, project, kind, base64(request), seq, signed_at.
std::string task(const Task& t);
// "v1-back", room, device, request id, project, task id or "-", seq, signed_at.
std::string back(const Back& b);
// "v1", room, device, question, key, seq, signed_at; or
// "v2", room, device, question, key, ticked joined by ",", text, seq, signed_at.
std::string answer(const Answer& a);

}  // namespace relay_signed
