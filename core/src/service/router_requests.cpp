/*
 * Connects the two routing requests to the routing module: preview hands over the text with the
 * router in use, and send needs no wrapper.
 */
#include "service/router_requests.h"

#include "router_ask/routing.h"

namespace service {
namespace {

Outcome preview(Parts& service, const PreviewParams& p) {
  return router::preview(service, router::router_in_use(), p.text);
}

}  // namespace

std::span<const Method> router_methods() {
  // Static because the returned span points into this array.
  static const Method rows[] = {
      {"router.preview", decoded<PreviewParams, preview>},
      {"router.send", decoded<router::Sending, router::send>},
  };
  return rows;
}

}  // namespace service
