#include "service/away_requests.h"

namespace service {

std::span<const Method> away_methods() {
  static const Method rows[] = {
      {"away.summary", not_built<AwayParams>},
  };
  return rows;
}

}  // namespace service
