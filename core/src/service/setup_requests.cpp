/*
 * Answers the two setup requests by passing the shared setup state to the module that does the
 * work; neither handler takes params.
 */
#include "service/setup_requests.h"

#include "service/service.h"
#include "vorn/vorn.h"

namespace service {
namespace {

Outcome setup_status(Parts& service) { return vorn::status(service.setup()); }

Outcome setup_retry(Parts& service) { return vorn::retry(service.setup()); }

}  // namespace

std::span<const Method> setup_methods() {
  static const Method rows[] = {
      {"setup.status", plain<setup_status>},
      {"setup.retry", plain<setup_retry>},
  };
  return rows;
}

}  // namespace service
