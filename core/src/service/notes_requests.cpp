/*
 * Turns the request's params into a read of the notes under the talk lock; the second overload
 * only unpacks the Call so that the function fits the method table.
 */
#include "service/notes_requests.h"

#include <optional>
#include <string_view>

#include "service/service.h"
#include "service/talk_requests.h"
#include "talk/talk.h"

namespace service {
namespace {

Outcome notes_list(Parts& service, const nlohmann::json& params) {
  const auto topic = string_member(params, "topic");
  return service.talk().with([&](talk::Talk& t) {
    // The view points into `topic`, which outlives this locked call.
    return nlohmann::json{{"notes", t.read_notes(topic ? std::optional<std::string_view>(*topic) : std::nullopt)}};
  });
}

Outcome notes_list(const Call& call) { return notes_list(call.service, call.params); }

}  // namespace

std::span<const Method> notes_methods() {
  static const Method rows[] = {
      {"notes.list", notes_list},
  };
  return rows;
}

}  // namespace service
