// Writing a transfer archive: one zstd frame (level 3) of a ustar/pax tar
// stream, into a file that never grows past the packer's cap. The manifest
// goes first; then folders, files, links and blobs in the packer's order.
// One writer belongs to one thread.
//
//   archive::Writer writer(std::move(file), cap, path);
//   if (auto m = writer.manifest(manifest); !m) return m.error().full() ? too_big() : m.error().refused;
//   writer.file("files/a.txt", source, reporter);
//   auto size = writer.finish();
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/archive/manifest.h"
#include "transfer/transfer.h"

struct ZSTD_CCtx_s;

namespace transfer::archive {

// Why an adding operation stopped: the cap was reached (full), or a refusal.
struct Stopped {
  std::optional<Refused> refused;
  bool full() const { return !refused; }
};
template <class T>
using Written = std::expected<T, Stopped>;

// The archive file behind the compressor: it accepts a write only when the
// whole of it stays within the cap, else it sets `capped` and fails.
class Limited {
 public:
  Limited(std::FILE* file, uint64_t cap) : file_(file), cap_(cap) {}
  ~Limited();
  // The operating system's error of a failed write; EFBIG past the cap.
  std::error_code write(const char* data, size_t size);
  std::error_code flush();
  uint64_t written() const { return written_; }
  bool capped() const { return capped_; }

 private:
  std::FILE* file_;
  uint64_t written_ = 0;
  uint64_t cap_;
  bool capped_ = false;
};

class Writer {
 public:
  // `file` is open for writing; the writer owns it and buffers it itself.
  Writer(std::FILE* file, uint64_t cap, fs::path archive);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Written<void> manifest(const Manifest& manifest);
  Written<void> dir(std::string_view name, uint32_t mode, uint64_t mtime);
  // A file of ours, by its path.
  Written<void> file(std::string_view name, const fs::path& source, Reporter& reporter);
  // A file of a folder being packed: opened below the folder one component
  // at a time following no link, a regular file only, and held to the size
  // it was listed with ("it changed while it was being packed").
  Written<void> file(std::string_view name, int folder, std::string_view rel, const fs::path& shown, uint64_t listed,
                     Reporter& reporter);
  Written<void> link(std::string_view name, const fs::path& target);
  Written<void> bytes(std::string_view name, std::string_view data);
  // Ends the tar stream and the zstd frame; the archive file's size.
  Written<uint64_t> finish();

 private:
  // Compresses and hands over; the error of the first failing write.
  std::error_code put(std::string_view data);
  Stopped stopped(std::error_code error) const;
  Written<void> copy(std::string_view name, int fd, const fs::path& shown, std::optional<uint64_t> listed,
                     Reporter& reporter);
  Limited limited_;
  fs::path archive_;
  ZSTD_CCtx_s* zstd_;
  std::string out_;  // the compressor's output buffer
};

// A file's modification time in whole seconds, 0 before 1970.
uint64_t mtime_of(const struct stat& metadata);
// The permission bits that travel with a file or a folder: a private one
// stays private where it lands. No set-id or sticky bit goes, and no
// writing by others.
uint32_t mode_of(const struct stat& metadata);

}  // namespace transfer::archive
