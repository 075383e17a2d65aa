// Requests that allow questions for the person: a standing allowance that
// also answers the question in front of it, taking one back, and a batch of
// waiting reads; and the allowance loop, which answers what a standing
// allowance covers.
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

struct ReadAsked {
  std::string target;
  std::string question;
};
inline auto json_record(const ReadAsked*) {
  return json::record("ReadAsked", json::required("target", &ReadAsked::target),
                      json::required("question", &ReadAsked::question));
}

struct ReadsParams {
  std::vector<ReadAsked> questions;
  Source source = Source::mac;
};
inline auto json_record(const ReadsParams*) {
  return json::record("ReadsParams", json::required("questions", &ReadsParams::questions),
                      json::field("source", &ReadsParams::source));
}

struct RevokeParams {
  std::string id;
};
inline auto json_record(const RevokeParams*) {
  return json::record("RevokeParams", json::required("id", &RevokeParams::id));
}

// "inbox.allow_reads": answers each named read that still waits.
Outcome allow_reads(Service& service, const ReadsParams& reads);
// "allow.add": a standing allowance that also answers the question now.
Outcome allow_add(Service& service, const AllowParams& allowing);

// One pass of the allowance loop: answers every question a standing
// allowance covers now, and leaves each one it couldn't to the person.
void answer_allowed(Service& service);
// Starts the allowance loop on its own thread: a pass every 150 ms.
void answer_allowed_questions(Service& service);

// The family's rows of the method table.
std::span<const Method> allow_methods();

}  // namespace service
