// "inbox.list", the app's whole poll view, and "inbox.watch". Each part of
// the view is read under its own lock at its own moment, one lock at a time,
// and none of them is held across I/O: what takes reading files (the
// agents' summaries, projects, overlaps) is kept current in the background
// (describing/describing.h). The entries as far as the clock doesn't move
// them are made once per change of the listing, those findings or the
// waiting messages and kept encoded (parts::Settled); a listing writes
// them out with the keys the clock moves, so an unchanged entry is neither
// described nor encoded again.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace service {

struct WatchParams {
  std::string target;
  std::optional<std::string> instead_of;
};
inline auto json_record(const WatchParams*) {
  return json::record("WatchParams", json::required("target", &WatchParams::target),
                      json::field("instead_of", &WatchParams::instead_of));
}

// "inbox.list": the app's whole poll view as wire text (compact, keys in
// byte order), as the door sends it. Never fails.
std::string inbox_list_wire(Parts& service, const nlohmann::json& params);
// The same view as a value.
nlohmann::json inbox_list(Parts& service, const nlohmann::json& params);

// The family's rows of the method table.
std::span<const Method> inbox_list_methods();

}  // namespace service
