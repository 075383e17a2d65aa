#include "service/router_requests.h"

#include "router_ask/routing.h"

namespace service {
namespace {

Outcome preview(Parts& service, const PreviewParams& p) {
  return router::preview(service, router::router_in_use(), p.text);
}

}  // namespace

Outcome send(Parts& service, const SendParams& p) {
  return router::send(service, {.target = p.target,
                                .text = p.text,
                                .confirm = p.confirm,
                                .name = p.name,
                                .directory = p.directory,
                                .kind = p.kind});
}

std::span<const Method> router_methods() {
  static const Method rows[] = {
      {"router.preview", decoded<PreviewParams, preview>},
      {"router.send", decoded<SendParams, send>},
  };
  return rows;
}

}  // namespace service
