#include "service/hooks_requests.h"

namespace service {

std::span<const Method> hooks_methods() {
  static const Method rows[] = {
      {"hooks.status", not_built<void>},
      {"hooks.install", not_built<void>},
      {"hooks.remove", not_built<void>},
  };
  return rows;
}

}  // namespace service
