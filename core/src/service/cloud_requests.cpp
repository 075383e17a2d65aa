/*
 * Gives every cloud method name the same handler, which passes the call's name and parameters on
 * to the cloud part.
 */
#include "service/cloud_requests.h"

#include <vector>

#include "cloud/api/methods.h"
#include "cloud/client/client.h"

namespace service {
namespace {

Outcome cloud_call(const Call& call) {
  auto answer = cloud::api::cloud_method(cloud::client::client(), call.method, call.params);
  if (!answer) return std::unexpected(Failure{answer.error().code, answer.error().message});
  return std::move(*answer);
}

}  // namespace

std::span<const Method> cloud_methods() {
  // Built once, on the first call, and never freed, so the returned span stays valid.
  static const auto* rows = [] {
    auto* made = new std::vector<Method>;
    for (auto name : cloud::api::method_names()) made->push_back({name, cloud_call});
    return made;
  }();
  return *rows;
}

}  // namespace service
