// A request line from any same-user client: the envelope and the parameter
// records its params are decoded into must refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "service/allow_requests.h"
#include "service/conductor_requests.h"
#include "service/inbox_answer.h"
#include "service/inbox_reads.h"
#include "service/talk_requests.h"
#include "service/task_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto request = json::read<service::Request>(line);
  if (!request) return 0;
  const auto& params = request->params;
  (void)service::decode<service::TargetParams>(params);
  (void)service::decode<service::AllowParams>(params);
  (void)service::decode<service::ReadsParams>(params);
  (void)service::decode<service::TalkAskParams>(params);
  (void)service::decode<service::DecideParams>(params);
  (void)service::decode<service::ReviewParams>(params);
  (void)service::decode<service::StartParams>(params);
  return 0;
}
