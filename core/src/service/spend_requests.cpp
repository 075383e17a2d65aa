#include "service/spend_requests.h"

namespace service {

std::span<const Method> spend_methods() {
  static const Method rows[] = {
      {"spend.today", not_built<void>},
      {"spend.limit", not_built<void>},
  };
  return rows;
}

}  // namespace service
