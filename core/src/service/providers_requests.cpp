/*
 * Puts the installed and signed-in check into the method table; the handler needs nothing from the
 * service's parts.
 */
#include "service/providers_requests.h"

#include "providers/providers.h"

namespace service {
namespace {

Outcome providers_status(Parts&) { return providers::status_result(); }

}  // namespace

std::span<const Method> providers_methods() {
  static const Method rows[] = {
      {"providers.status", plain<providers_status>},
  };
  return rows;
}

}  // namespace service
