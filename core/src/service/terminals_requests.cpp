#include "service/terminals_requests.h"

#include "panex/server.h"
#include "service/service.h"
#include "vorn/vorn.h"

namespace service {
namespace {

// The stop request stays set even when the pane server can't be stopped:
// the keeper must not start it again behind the person's back.
Outcome stop_terminals(Parts& service) {
  service.setup().with([](vorn::Setup& s) { s.stop = true; });
  service.ready().retire();
  if (auto stopped = panex::server::stop(service.flockets().vorn); !stopped)
    return std::unexpected(from_panex(stopped.error()));
  return done();
}

}  // namespace

std::span<const Method> terminals_methods() {
  static const Method rows[] = {
      {"terminals.stop", plain<stop_terminals>},
  };
  return rows;
}

}  // namespace service
