// Requests that allow questions for the person: a standing allowance that
// also answers the question in front of it, and taking one back. The
// allowance loop, which answers what a standing allowance covers, is
// `answering/answering.h`.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/inbox_answer.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace service {

struct AllowParams {
  std::string target;
  std::string question;
  Source source = Source::mac;
};
inline auto json_record(const AllowParams*) {
  return json::record("AllowParams", json::required("target", &AllowParams::target),
                      json::required("question", &AllowParams::question), json::field("source", &AllowParams::source));
}

struct RevokeParams {
  std::string id;
};
inline auto json_record(const RevokeParams*) {
  return json::record("RevokeParams", json::required("id", &RevokeParams::id));
}

// "allow.add": a standing allowance that also answers the question now.
Outcome allow_add(Parts& service, const AllowParams& allowing);

// The family's rows of the method table.
std::span<const Method> allow_methods();

}  // namespace service
