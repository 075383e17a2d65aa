/*
 * Builds one JSON picture of the cloud machine from the client's records, the marks keeper and the
 * stored machine link. `status` gathers the marks and the link first and takes the `known` lock
 * last, so the fields read from `known` all come from one moment. The helpers above it choose the
 * state word and what an unpaired Mac still waits for.
 */
#include <string>

#include "cloud/api/mac_cloud.h"
#include "cloud/api/methods.h"
#include "cloud/marks/marks.h"

namespace cloud::api {

using Json = nlohmann::json;

namespace {

Json member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it != value.end() ? *it : Json();
}

// A record kept from an earlier refresh outlives a lost control service, so "unreachable" shows
// only when there is no record at all. Without a stored link any word but "none" becomes
// "not_paired": a state of "ready" stays "ready" on a paired Mac only.
std::string state_word(const client::Known& known, bool paired) {
  if (known.unreachable && known.machine.is_null()) return "unreachable";
  auto state = member(known.machine, "state");
  std::string word = state.is_string() ? state.get<std::string>() : "none";
  if (word != "none" && !paired) return "not_paired";
  return word;
}

// What a Mac not paired yet waits for: its machine's invitation, which
// the machine leaves in the record once it heard of the request, then the
// machine's answer to the pairing; null in every other state.
Json waiting_for(const client::Known& known, std::string_view state) {
  if (state != "not_paired") return nullptr;
  return member(known.machine, "pairing").is_object() ? "pairing" : "invitation";
}

}  // namespace

Json status(client::Client& client) {
  MacCloud cloud(client);
  auto kept = marks::status(cloud);
  auto vault = client.vault();
  bool paired = vault && vault->machine.has_value();
  auto known = client.known.lock();
  // Worked out once, because `waiting_for` below must judge the very word the answer shows.
  const std::string state = state_word(*known, paired);
  return Json{
      {"state", state},
      {"paired", paired},
      {"connected", known->connected && known->host_here},
      {"region", member(known->machine, "region")},
      {"version", member(known->machine, "version")},
      {"ends", member(known->machine, "ends")},
      {"hours", known->hours},
      {"projects", known->projects.empty() ? member(known->host, "projects") : Json(known->projects)},
      {"agents", member(known->host, "agents")},
      {"sign_in", known->sign_in.value_or(Json())},
      {"transfers", Json(known->transfers)},
      {"bring_back_asked", Json(known->backs)},
      {"devices", member(known->host, "devices")},
      {"marks", Json(kept.marks)},
      {"away", kept.away},
      {"waiting_for", waiting_for(*known, state)},
      {"pairing_problem", !paired && known->pairing_problem ? Json(*known->pairing_problem) : Json()},
  };
}

}  // namespace cloud::api
