// The method table. It holds what the service can answer so far; every
// other name is an unknown method.
#include <fmt/format.h>

#include "providers.h"
#include "service/service.h"

namespace service {

Outcome Service::dispatch(std::string_view method, const nlohmann::json&) {
  if (method == "setup.status") return vorn::status(*setup_);
  if (method == "setup.retry") return vorn::retry(*setup_);
  if (method == "providers.status") return providers::status_result();
  return std::unexpected(Failure{"unknown_method", fmt::format("no method {}", method)});
}

}  // namespace service
