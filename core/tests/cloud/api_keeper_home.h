// The marks keeper of the test process starts with an empty book kept in a
// folder of its own, never the person's: call before a test uses the
// keeper. The folder goes when the process ends.
#pragma once

#include <stdlib.h>

#include <filesystem>

#include "cloud/marks/marks.h"

namespace cloud_test {

inline void own_keeper_home() {
  struct Home {
    std::filesystem::path dir;
    Home() {
      char pattern[] = "/tmp/cloud-keeper-test-XXXXXX";
      if (const char* made = mkdtemp(pattern)) dir = made;
      auto keeper = cloud::marks::keeper().lock();
      keeper->path = dir / "cloud-marks.json";
      keeper->book = {};
    }
    ~Home() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
  };
  static Home home;
}

}  // namespace cloud_test
