// Requests about quitting: how many agents quitting could stop, and the
// person's standing choice of what quitting does.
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
#include "settings/settings.h"

namespace service {

struct QuitParams {
  settings::OnQuit on_quit = settings::OnQuit::ask;
};
inline auto json_record(const QuitParams*) {
  return json::record("QuitParams", json::required("on_quit", &QuitParams::on_quit));
}

// The family's rows of the method table.
std::span<const Method> quit_methods();

}  // namespace service
