// Fetching one file over HTTPS into a new file, with progress, through the
// one HTTP(S) client (base/http/http.h, which checks the server's
// certificate against the system's trust or given certificates and the host
// name, and speaks plain HTTP only to this machine, for stand-ins):
// redirects followed only within the same host; a time-out whenever no
// bytes come for a while, and once the whole fetch, redirects included,
// takes longer than `limit`; a body longer than `most` bytes is refused.
// Blocks its caller; shares nothing between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace VornKit::Download {

struct Options {
  std::chrono::milliseconds idle{20'000};
  std::optional<std::chrono::milliseconds> limit;  // none: only `idle` holds
  std::optional<std::filesystem::path> trust;      // PEM certificates instead of the system's
  int redirects = 5;
  std::int64_t most = 256 << 20;
};

struct Failure {
  std::string detail;
  std::int64_t received = 0;  // body bytes written before it failed
};

// Bytes written so far and the size the server announced (0: none).
using Progress = std::function<void(std::int64_t written, std::int64_t expected)>;

// Writes the body of a 2xx response to `into` (created or replaced).
std::expected<void, Failure> fetch(const std::string& url, const std::filesystem::path& into, const Options& options,
                                   const Progress& progress);

}  // namespace VornKit::Download
