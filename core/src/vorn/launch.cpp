/*
 * Edits the lists of launch and move records and turns single records into JSON. Setting a record
 * drops the old one of that name and appends the new one, while updating a launch changes it where
 * it stands. No lock is taken here, so guarding a shared list is up to the caller.
 */
#include "vorn/launch.h"

#include <algorithm>

#include "base/json/write.h"

namespace vorn {
namespace {

using json::or_null;

// Both lists keep one record per name, the latest last.
template <class Record>
void put_last(std::vector<Record>& list, Record record) {
  // Setting a, b, then a again leaves b, a. The erase must come before the push, which moves the
  // record whose name it compares.
  std::erase_if(list, [&](const Record& r) { return r.name == record.name; });
  list.push_back(std::move(record));
}

}  // namespace

void to_json(nlohmann::json& out, const Launch& launch) {
  out = {{"name", launch.name},
         {"directory", or_null(launch.directory)},
         {"state", json::word(launch.state)},
         {"message", or_null(launch.message)}};
}

void set_launch(Launches& launches, Launch launch) { put_last(launches, std::move(launch)); }

void to_json(nlohmann::json& out, const Move& move) {
  out = {{"name", move.name}, {"state", json::word(move.state)}, {"message", or_null(move.message)}};
}

void set_move(Moves& moves, std::string name, MoveState state, std::optional<std::string> message) {
  put_last(moves, Move{std::move(name), state, std::move(message)});
}

void update_launch(Launches& launches, std::string_view name, LaunchState state, std::optional<std::string> message) {
  auto found = std::ranges::find(launches, name, &Launch::name);
  // An update that comes after end_launch must not bring the launch back.
  if (found == launches.end()) return;
  found->state = state;
  found->message = std::move(message);
}

void end_launch(Launches& launches, std::string_view name) {
  std::erase_if(launches, [&](const Launch& l) { return l.name == name; });
}

}  // namespace vorn
