// The method table. It holds what the service can answer so far; every
// other name is an unknown method.
#include <fmt/format.h>

#include "service/service.h"

namespace service {

Outcome Service::dispatch(std::string_view method, const nlohmann::json&) {
  if (method == "setup.status") return vorn::status(*setup_);
  return std::unexpected(Failure{"unknown_method", fmt::format("no method {}", method)});
}

}  // namespace service
