// A private copy of OpenCode's store for OpenCode's own commands to read.
// Those commands write to the store they open (they fold its write-ahead
// log back into the database as they close, at the least): on the live
// store that takes the lock the agent itself writes under, in the middle of
// its turn, and moves the data stamp, so every read would find a change
// and read again. The copy is taken while the store held still (the same
// stamp before and after), so a command reads the store as of that stamp,
// and the copy goes with it. Only the database and its log are copied.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <utility>

#include "session/opencode.h"

namespace opencode::session {

// The stamp of the store in a data folder.
Stamp stamp_of(const std::filesystem::path& data_dir);

// Stores bigger than this are read where they are, as OpenCode's commands
// read them: a copy of that size for each read would cost more than it spares.
inline constexpr std::uint64_t kMostCopied = 64ull << 20;

class StoreCopy {
 public:
  enum class Refusal { too_big, kept_changing, failed };

  // A copy of the store in `data_dir` ("opencode.db" and "opencode.db-wal";
  // an empty one when neither is there) in a new folder under `temp`.
  static std::expected<StoreCopy, Refusal> take(const std::filesystem::path& data_dir,
                                                const std::filesystem::path& temp);
  StoreCopy(StoreCopy&& other) noexcept;
  StoreCopy& operator=(StoreCopy&&) = delete;
  ~StoreCopy();

  // The folder to give the command as XDG_DATA_HOME: the copy is its
  // "opencode" folder.
  const std::filesystem::path& data_home() const { return home_; }
  // The store's stamp as copied.
  const Stamp& stamp() const { return stamp_; }

 private:
  StoreCopy(std::filesystem::path home, Stamp stamp) : home_(std::move(home)), stamp_(stamp) {}
  std::filesystem::path home_;
  Stamp stamp_;
};

}  // namespace opencode::session
