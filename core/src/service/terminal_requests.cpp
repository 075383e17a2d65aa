#include "service/terminal_requests.h"

#include <algorithm>

#include "panex/server.h"
#include "service/service.h"
#include "vorn/vorn.h"

namespace service {
namespace {

// Kept within what the agents draw well; the stored size stays even when
// the pane server can't take it now.
Outcome resize(Parts& service, const SizeParams& p) {
  const auto cols = std::clamp<std::uint16_t>(p.cols, 40, 400);
  const auto rows = std::clamp<std::uint16_t>(p.rows, 10, 200);
  service.size().with([&](panex::Size& size) { size = panex::Size{.width = cols, .height = rows}; });
  if (auto resized = panex::server::resize(service.flockets().vorn, cols, rows); !resized)
    return std::unexpected(from_panex(resized.error()));
  return nlohmann::json{{"cols", cols}, {"rows", rows}};
}

}  // namespace

std::span<const Method> terminal_methods() {
  static const Method rows[] = {
      {"terminal.size", decoded<SizeParams, resize>},
  };
  return rows;
}

}  // namespace service
