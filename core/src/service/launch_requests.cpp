#include "service/launch_requests.h"

#include <algorithm>

#include "service/inbox_answer.h"
#include "service/service.h"
#include "vorn/launch.h"

namespace service {
namespace {

// Only failed starts can be dismissed; one still going stays shown.
Outcome dismiss_launch(Parts& service, const TargetParams& p) {
  service.launches().with([&](vorn::Launches& launches) {
    std::erase_if(launches,
                  [&](const vorn::Launch& l) { return l.name == p.target && l.state == vorn::LaunchState::failed; });
  });
  return done();
}

}  // namespace

std::span<const Method> launch_methods() {
  static const Method rows[] = {
      {"launch.dismiss", decoded<TargetParams, dismiss_launch>},
  };
  return rows;
}

}  // namespace service
