// The marks keeper of the test process keeps its book in a settings folder
// of its own, never the person's: call before the keeper is first used.
// The folder goes when the process ends.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace cloud_test {

inline void own_keeper_home() {
  struct Home {
    std::filesystem::path dir;
    Home() {
      char pattern[] = "/tmp/cloud-keeper-test-XXXXXX";
      if (const char* made = mkdtemp(pattern)) {
        dir = made;
        setenv("XDG_CONFIG_HOME", made, 1);
      }
    }
    ~Home() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
  };
  static Home home;
}

}  // namespace cloud_test
