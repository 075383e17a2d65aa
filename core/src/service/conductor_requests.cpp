#include "service/conductor_requests.h"

namespace service {

std::span<const Method> conductor_methods() {
  static const Method rows[] = {
      {"conductor.list", not_built<void>},         {"conductor.split", not_built<SplitParams>},
      {"conductor.start", not_built<StartParams>}, {"conductor.start_anyway", not_built<PartParams>},
      {"conductor.retry", not_built<PartParams>},  {"conductor.changes", not_built<RunParams>},
      {"conductor.dismiss", not_built<RunParams>}, {"conductor.together", not_built<RunParams>},
      {"conductor.diff", not_built<DiffParams>},
  };
  return rows;
}

}  // namespace service
