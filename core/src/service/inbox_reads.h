// "inbox.allow_reads": a batch of waiting reads the person allows at once,
// each answered through the checked answer.
#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"

namespace service {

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

// "inbox.allow_reads": answers each named read that still waits.
Outcome allow_reads(Parts& service, const ReadsParams& reads);

// The family's rows of the method table.
std::span<const Method> inbox_reads_methods();

}  // namespace service
