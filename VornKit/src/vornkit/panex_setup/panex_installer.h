// Installing the pinned pane-server release into the data folder: download
// with progress and retries, check its SHA-256 before anything runs, make
// it executable, check that it reports the pinned version, move it into
// place. One installer serves one install; `install` blocks its caller
// (run it on Background) and calls `progress` on that same thread.
#pragma once

#include "vornkit/helpers/clock.h"
#include "vornkit/panex_setup/download.h"
#include "vornkit/panex_setup/panex_setup.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace VornKit {

struct PanexInstallError {
  struct download {
    std::int64_t received = 0;  // the most bytes any attempt received
    int tries = 0;
    bool operator==(const download&) const = default;
  };
  struct checksum {
    bool operator==(const checksum&) const = default;
  };
  struct wontRun {
    bool operator==(const wontRun&) const = default;
  };
  struct fileSystem {
    std::string message;
    bool operator==(const fileSystem&) const = default;
  };
  std::variant<download, checksum, wontRun, fileSystem> value;
  bool operator==(const PanexInstallError&) const = default;
};

class PanexInstaller {
 public:
  // Bytes written and the total: the server's size, else the release's.
  using Progress = std::function<void(std::int64_t written, std::int64_t total)>;

  PanexInstaller(PanexRelease release, std::filesystem::path destination, int tries, Progress progress,
                 std::shared_ptr<Clock> clock = systemClock(), Download::Options options = {});

  std::expected<std::filesystem::path, PanexInstallError> install();

  // How long one attempt may take, unless the options say: a minute, and a
  // second per 64 KiB of the release.
  static std::chrono::milliseconds downloadLimit(std::int64_t bytes);

 private:
  // The downloaded file, or none after `tries` failed attempts.
  std::optional<std::filesystem::path> downloaded(std::int64_t& mostReceived);

  const PanexRelease release_;
  const std::filesystem::path destination_;
  const int tries_;
  const Progress progress_;
  const std::shared_ptr<Clock> clock_;
  const Download::Options options_;
};

}  // namespace VornKit
