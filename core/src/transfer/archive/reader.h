// Reading a transfer archive that came from outside: the manifest must be
// first, every later entry is checked (kind, name, the 16 GiB total, link
// target) before the caller's step sees it, and the stream's expansion is
// bounded. Nothing here trusts the input:
// every size is bounded by it, and failures are refusals, never throws.
//
//   auto manifest = archive::read(path, [&](archive::Entry& e) -> Done { return place(e); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tar/tar.h"
#include "transfer/archive/manifest.h"
#include "transfer/transfer.h"

struct ZSTD_DCtx_s;

namespace transfer::archive {

inline constexpr uint64_t most_manifest = 1024 * 1024;
inline constexpr uint64_t most_total = uint64_t{16} * 1024 * 1024 * 1024;
// Beside the total, how far an archive may expand: past its first 64 MiB
// it gives out less than 1,000 bytes for each compressed byte read, so a
// small archive that owns up to a huge content still can't unpack it.
// Source, builds and data run far below this; only runs of one byte reach it.
inline constexpr uint64_t most_unchecked = uint64_t{64} << 20;
inline constexpr uint64_t most_ratio = 1000;

enum class EntryKind { file, dir, link };

struct Entry {
  std::string name;              // cleaned: plain components joined by "/"
  std::optional<fs::path> link;  // links only
  tar::Reader* data = nullptr;   // the content, `size` bytes, readable once
  uint64_t mtime = 0;
  uint64_t size = 0;
  uint32_t mode = 0644;
  EntryKind kind = EntryKind::file;
};

using Step = std::function<Done(Entry&)>;

// A zstd stream over an open archive file, read through a buffer; fails
// when the file isn't zstd or ends inside the frame.
class Decoder : public tar::Source {
 public:
  ~Decoder() override;
  std::expected<size_t, std::string> read(char* buffer, size_t size) override;

 private:
  friend Result<std::unique_ptr<Decoder>> decoder(const fs::path& archive, int fd);
  Decoder() = default;
  int fd_ = -1;
  ZSTD_DCtx_s* zstd_ = nullptr;
  std::string in_;
  size_t in_pos_ = 0, in_end_ = 0;
  bool frame_done_ = true;  // no frame started, or the last one ended
  bool any_frame_ = false;
  bool eof_ = false;
  uint64_t taken_ = 0;  // compressed bytes read
  uint64_t given_ = 0;  // bytes given out
};

// "it holds more than its manifest says".
Refused more_than_declared(const fs::path& archive);

// What a manifest says its archive holds, counted off as the entries come:
// one file more, or one byte more, than declared is refused ("it holds more
// than its manifest says"), so a small compressed archive can't unpack into
// far more than it owned up to.
class Declared {
 public:
  Declared(const fs::path& archive, uint64_t files, uint64_t bytes) : archive_(archive), files_(files), bytes_(bytes) {}
  // Counts one file of `size` bytes.
  Done take(uint64_t size);

 private:
  fs::path archive_;
  uint64_t files_, bytes_;
};

// Takes ownership of `fd`.
Result<std::unique_ptr<Decoder>> decoder(const fs::path& archive, int fd);
// Checks and reads the manifest, the first entry of `entries`.
Result<Manifest> first(const fs::path& archive, tar::Reader& entries);
// The archive's manifest alone; nothing after it is read.
Result<Manifest> manifest_of(const fs::path& archive);
// Hands every entry after the manifest to `step`, in archive order.
Result<Manifest> read(const fs::path& archive, const Step& step);
// The name as plain relative components joined by "/", or none.
std::optional<std::string> clean_name(std::string_view raw);

}  // namespace transfer::archive
