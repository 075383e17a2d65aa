// Calling a cloud link whose answers come before the call returns, as the
// simulated cloud's do.
#pragma once

#include "vornkit/cloud_kit/cloud_link.h"

#include <gtest/gtest.h>

#include <optional>

namespace VornKitTest {

// `call` is given the `done` to hand the operation.
template <class T, class Call>
VornKit::CloudResult<T> answer(Call call) {
  std::optional<VornKit::CloudResult<T>> out;
  call(VornKit::CloudDone<T>([&](VornKit::CloudResult<T> result) { out = std::move(result); }));
  EXPECT_TRUE(out) << "no answer";
  return out ? std::move(*out) : std::unexpected(VornKit::CloudFailure(VornKit::CloudRefused{"no answer"}));
}

inline VornKit::CloudStatus readStatus(VornKit::CloudLink& link) {
  auto status = answer<VornKit::CloudStatus>([&](auto done) { link.status(false, done); });
  return status.value_or(VornKit::CloudStatus{});
}

}  // namespace VornKitTest
