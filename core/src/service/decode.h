// A method's parameters as its record, or the failure "bad_params" with
// the decoder's text ("missing field `target`").
//
//   auto p = service::decode<SizeParams>(params);
//   if (!p) return std::unexpected(p.error());
#pragma once

#include <nlohmann/json.hpp>

#include <expected>

#include "json/decode.h"
#include "service/failure.h"

namespace service {

template <class T>
std::expected<T, Failure> decode(const nlohmann::json& params) {
  auto record = json::decode<T>(params);
  if (!record) return std::unexpected(Failure{"bad_params", std::move(record.error())});
  return std::move(*record);
}

}  // namespace service
