// The method table's mechanism. Each request family lists its rows
// (`std::span<const Method> inbox_answer_methods();`) and a table is built
// from the families a door answers (service/dispatch.h). A handler decodes
// its params first and does nothing else when that fails; a method whose
// part of the service is not built yet still reads its params, then
// answers "not_built_yet".
//
//   const Method rows[] = {
//       {"quit.check", plain<quit_check>},
//       {"quit.remember", decoded<QuitParams, quit_remember>},
//       {"terminal.size", not_built<SizeParams>},
//   };
#pragma once

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json/decode.h"
#include "service/envelope.h"
#include "failure/failure.h"

namespace parts {
class Parts;
}

namespace service {

using parts::Parts;

// A method's parameters as its record, or the failure "bad_params" with
// the decoder's text ("missing field `target`").
template <class T>
std::expected<T, Failure> decode(const nlohmann::json& params) {
  auto record = json::decode<T>(params);
  if (!record) return std::unexpected(Failure::bad_params(std::move(record.error())));
  return std::move(*record);
}

// One request as a handler meets it.
struct Call {
  Parts& service;
  std::string_view method;
  const nlohmann::json& params;
};

using Handler = Outcome (*)(const Call&);
// The same result already as wire text, for a method that keeps its
// result's parts encoded between changes. It never fails.
using WireHandler = std::string (*)(const Call&);

struct Method {
  std::string_view name;
  Handler handler;
  WireHandler wire = nullptr;  // used by the door when nothing is merged into the result
};

// The result of a request that only says it was done.
inline Outcome done() { return nlohmann::json::object(); }

// A method of a part not built yet; `Params` is its record (void: none).
template <class Params>
Outcome not_built(const Call& call) {
  if constexpr (!std::is_void_v<Params>) {
    if (auto p = decode<Params>(call.params); !p) return std::unexpected(p.error());
  }
  return std::unexpected(
      Failure::not_built_yet(fmt::format("{} isn't built into this version of Vorn's service yet.", call.method)));
}

// A handler of a method without params.
template <Outcome (*F)(Parts&)>
Outcome plain(const Call& call) {
  return F(call.service);
}

// A handler of a method whose params are the record P.
template <class P, Outcome (*F)(Parts&, const P&)>
Outcome decoded(const Call& call) {
  auto params = decode<P>(call.params);
  if (!params) return std::unexpected(params.error());
  return F(call.service, *params);
}

}  // namespace service
