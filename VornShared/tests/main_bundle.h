// The main bundle as tests set it: one of the test's own in place of the
// executable's folder, and none to have the executable's made again.
#pragma once

#include "vornshared/runtime/bundle.h"

#include <memory>
#include <mutex>

namespace VornSharedTest {

struct MainBundle : VornShared::Bundle {
  static void use(std::shared_ptr<const VornShared::Bundle> bundle) {
    std::lock_guard lock(mainMutex_);
    main_ = std::move(bundle);
  }
};

}  // namespace VornSharedTest
