// Task transfer: moving a project, its changes and a task's work between
// the Mac and the cloud machine. This front header holds what every
// transfer operation shares: its refusal (`Refused`), its progress
// (`Reporter`) and its scratch folder (`Scratch`), plus small path and text
// helpers. The parts live beside it:
//   transfer/archive/  the manifest, the archive writer and reader
//   transfer/skip/     what stays behind when a project is packed
//   transfer/git/      every git command the transfer runs
//   transfer/seal/     the sealed transfer file
//   transfer/pack/     packing a folder, a repository or loose items
//   transfer/service/  the transfer service's client: slots, parts, objects
//   transfer/unpack/   received-project records, writing entries, unpacking
//   transfer/back/     packing a task's work and taking it back
//   transfer/changes/  change sets: packing, storing, applying
//   transfer/flow/     the four whole transfers
//
// Every operation runs on its caller's thread and holds no lock of ours;
// an upload adds one thread per try of a part (transfer/service/). The
// only process-wide state is the scratch-folder counter, an atomic.
// Scratch folders and archives hold the project in the clear, so they are
// made 0700 inside the user's private temporary folder.
//
//   auto reporter = transfer::Reporter([](const transfer::Progress& p) { show(p); return !stopped; });
//   auto packed = transfer::pack::pack({folder}, options, reporter);
//   if (!packed) log(transfer::to_string(packed.error()));
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"

namespace transfer {

namespace fs = std::filesystem;

// A transfer operation's failure: a closed set of cases, each with a code
// word, a fixed English message and a JSON form.
class Refused {
 public:
  enum class Code {
    too_big,
    no_space,
    busy,
    expired,
    tampered,
    truncated,
    no_such_project,
    not_a_repo,
    git_failed,
    network,
    cancelled,
    no_such_folder,
    io_failed,
    changed_on_cloud,
  };
  using Largest = std::vector<std::pair<std::string, uint64_t>>;  // path, bytes

  static Refused too_big(uint64_t size, Largest largest);
  static Refused git_failed(std::string said);
  static Refused network(std::string said);
  static Refused no_such_folder(std::string path);
  static Refused io_failed(std::string path, std::string error);
  // A case that carries nothing.
  static Refused of(Code code);
  // A file-system failure on `path`: "no_space" for a full device, else
  // "io_failed" with the error's own description.
  static Refused io(const fs::path& path, std::error_code error);

  Code kind() const { return code_; }
  std::string_view code() const;
  std::string message() const;
  nlohmann::json to_json() const;

  uint64_t size() const { return size_; }
  const Largest& largest() const { return largest_; }
  const std::string& said() const { return said_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  bool operator==(const Refused&) const = default;

 private:
  explicit Refused(Code code) : code_(code) {}
  Code code_;
  uint64_t size_ = 0;
  Largest largest_;
  std::string said_, path_, error_;
};

// "{code}: {message}".
std::string to_string(const Refused& refused);
std::ostream& operator<<(std::ostream& out, const Refused& refused);

template <class T>
using Result = std::expected<T, Refused>;
using Done = Result<void>;

enum class Phase { packing, sealing, uploading, waiting, downloading, opening, unpacking, starting, done, failed };
std::string_view word(Phase phase);

struct Progress {
  Phase phase = Phase::packing;
  uint64_t done_bytes = 0;
  uint64_t total_bytes = 0;
  bool operator==(const Progress&) const = default;
};
nlohmann::ordered_json to_json(const Progress& progress);

// Carries progress from one long operation to its caller, one phase after
// another; the callback answers false to stop the operation ("cancelled").
// Reports are throttled to one per 4 MiB or per 2 seconds.
class Reporter {
 public:
  using Callback = std::function<bool(const Progress&)>;
  static constexpr uint64_t every_bytes = 4 * 1024 * 1024;
  static constexpr clocks::Duration every_time = std::chrono::seconds(2);

  explicit Reporter(Callback callback, clocks::Clock& clock = clocks::real());
  // Nobody watches: every report answers go on.
  static Reporter quiet();

  Done begin(Phase phase, uint64_t total);
  Done add(uint64_t bytes);
  Done finish();

  Phase phase() const { return phase_; }
  uint64_t done() const { return done_; }
  uint64_t total() const { return total_; }
  void set_total(uint64_t total) { total_ = total; }
  // Takes back bytes counted by a failed try: the count done becomes `to`.
  void rewind(uint64_t to);

 private:
  Done report();
  Callback callback_;
  clocks::Clock* clock_;
  uint64_t reported_ = 0;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  Phase phase_ = Phase::packing;
  clocks::Steady last_;
};

// One temporary folder, removed with everything in it when the value goes.
class Scratch {
 public:
  // A fresh folder ".vorn-<prefix>-<pid>-<n>-<nanos>" inside `parent`
  // (made with its missing parents).
  static Result<Scratch> within(const fs::path& parent, std::string_view prefix);
  // The same inside the user's private temporary folder.
  static Result<Scratch> temporary(std::string_view prefix);

  Scratch(Scratch&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  Scratch& operator=(Scratch&& other) noexcept;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  explicit Scratch(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// A file written through an 8 KiB buffer; every failure names its path.
// Closed (unflushed bytes dropped) when the value goes.
class Output {
 public:
  // Creates or truncates the file; `fresh` fails when it exists already.
  static Result<Output> create(const fs::path& path, unsigned mode = 0666, bool fresh = false);
  Output(Output&& other) noexcept;
  Output& operator=(Output&&) = delete;
  ~Output();

  Done write(std::string_view bytes);
  Done flush();
  const fs::path& path() const { return path_; }

 private:
  Output(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  fs::path path_;
  std::string buffer_;
};

// The user's private temporary folder, where scratch folders go.
Result<fs::path> temporary_folder();

// A plain ASCII name for folders and branches, at most `most` characters.
std::string slug(std::string_view text, size_t most, std::string_view fallback);
// The path as text with the home folder written "~", and back.
std::string tilde(const fs::path& path, const env::Env& env = env::process());
fs::path untilde(std::string_view text, const env::Env& env = env::process());
// Moves every entry of `from` into `into` by renaming alone.
Done move_into(const fs::path& from, const fs::path& into);
// "999 bytes", "1.0 KB", "25 MB", "1.5 GB" (decimal units).
std::string size_words(uint64_t bytes);
// Whole seconds since 1970, 0 before it.
uint64_t now();
// A path as text, invalid UTF-8 replaced.
std::string text_of(const fs::path& path);

}  // namespace transfer
