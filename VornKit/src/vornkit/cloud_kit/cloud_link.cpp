/*
 * Gives either kind of CloudFailure as text: a refusal's own message, otherwise the CoreError's
 * description.
 */
#include "vornkit/cloud_kit/cloud_link.h"

namespace VornKit {

std::string description(const CloudFailure& failure) {
  if (auto* refused = std::get_if<CloudRefused>(&failure)) return refused->message;
  return std::get<VornShared::CoreError>(failure).errorDescription();
}

}  // namespace VornKit
