/*
 * Turns headers, contents and padding into tar bytes, compresses them through one zstd context and
 * writes the result to a file with a size cap. The adding methods build their tar pieces and hand
 * them to put, which compresses into out_ and passes the output to Limited. Failures come back as
 * std::error_code, and stopped turns them into either "full" or a refusal. A failed call can leave
 * an entry half written, so nothing more should be added after one. finish must come last, because
 * the compressor holds bytes back until then.
 */
#include "transfer/archive/writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <array>
#include <cerrno>

#include "process/process.h"
#include "tar/tar.h"
#include "transfer/internal/below.h"

namespace transfer::archive {

namespace {

constexpr size_t zstd_out = 32768;
constexpr size_t copy_chunk = 65536;
constexpr int kCompressors = 2;

// Must run straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

std::error_code zstd_error() { return std::make_error_code(std::errc::io_error); }

}  // namespace

// The mask also drops writing by the group: 0664 becomes 0644 and 04777 becomes 0755, while 0600
// stays 0600.
uint32_t mode_of(const struct stat& st) { return st.st_mode & 0755; }

Limited::~Limited() {
  if (file_ != nullptr) std::fclose(file_);
}

// All or nothing: with a cap of 100 and 90 written, 10 more bytes fit exactly, while 11 are
// refused whole and written_ stays 90. The second comparison catches a sum that wraps round to a
// small number.
std::error_code Limited::write(const char* data, size_t size) {
  if (written_ + size > cap_ || written_ + size < written_) {
    capped_ = true;
    return std::make_error_code(std::errc::file_too_large);
  }
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) return last_error();
  written_ += size;
  return {};
}

// fwrite may only have filled the stdio buffer, so a full disk can first show here. written_
// counts bytes handed to stdio, and is a trustworthy file size only once this succeeds.
std::error_code Limited::flush() {
  if (std::fflush(file_) != 0) return last_error();
  return {};
}

Writer::Writer(std::FILE* file, uint64_t cap, fs::path archive)
    : limited_(file, cap), archive_(std::move(archive)), zstd_(ZSTD_createCCtx()), out_(zstd_out, '\0') {
  // setvbuf is only allowed before the first read or write on the stream, so it comes ahead of
  // everything else. A null context can't be reported from a constructor; put and finish check for
  // it and answer not_enough_memory.
  std::setvbuf(file, nullptr, _IOFBF, 8192);
  if (zstd_ == nullptr) return;
  ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, 3);
  // Compressing on zstd's own thread lets the reads and writes of this one
  // go on meanwhile, as a pipe into zstd does; the frame is read as any
  // other. A library built without threads refuses, and compresses here.
  ZSTD_CCtx_setParameter(zstd_, ZSTD_c_nbWorkers, kCompressors);
}

Writer::~Writer() { ZSTD_freeCCtx(zstd_); }

// Runs until zstd has taken all the input, not until all of it has come out: a round may produce
// nothing, and bytes can surface during a later call. The cap can therefore be hit by a later
// entry than the one that filled it. Empty data, such as the padding of an exact fit, does
// nothing.
std::error_code Writer::put(std::string_view data) {
  if (zstd_ == nullptr) return std::make_error_code(std::errc::not_enough_memory);
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    size_t rc = ZSTD_compressStream2(zstd_, &out, &in, ZSTD_e_continue);
    if (ZSTD_isError(rc)) return zstd_error();
    if (auto e = limited_.write(out_.data(), out.pos)) return e;
  }
  return {};
}

// Asks the capped flag rather than the error code, because the system can return EFBIG too, for a
// limit of its own. An empty Stopped is what full() recognises.
Stopped Writer::stopped(std::error_code error) const {
  if (limited_.capped()) return {};
  return {Refused::io(archive_, error)};
}

Written<void> Writer::manifest(const Manifest& manifest) { return bytes(manifest_name, written(manifest)); }

Written<void> Writer::dir(std::string_view name, uint32_t mode, uint64_t mtime) {
  if (auto e =
          put(tar::headers({.name = std::string(name) + "/", .type = tar::directory, .mode = mode, .mtime = mtime})))
    return std::unexpected(stopped(e));
  return {};
}

Written<void> Writer::link(std::string_view name, const fs::path& target) {
  auto header = tar::headers(
      {.name = std::string(name), .type = tar::symlink, .mode = 0777, .mtime = now(), .link = target.native()});
  if (auto e = put(header)) return std::unexpected(stopped(e));
  return {};
}

Written<void> Writer::bytes(std::string_view name, std::string_view data) {
  auto header = tar::headers({.name = std::string(name), .mode = 0644, .mtime = now(), .size = data.size()});
  // Named, not a temporary of the loop's list: that one would be gone
  // before the loop reads it.
  const std::string padding = tar::padding(data.size());
  for (auto piece : {std::string_view(header), data, std::string_view(padding)})
    if (auto e = put(piece)) return std::unexpected(stopped(e));
  return {};
}

Written<void> Writer::file(std::string_view name, const fs::path& source, Reporter& reporter) {
  process::Fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(Stopped{Refused::io(source, last_error())});
  return copy(name, fd.get(), source, std::nullopt, reporter);
}

Written<void> Writer::file(std::string_view name, int folder, std::string_view rel, const fs::path& shown,
                           uint64_t listed, Reporter& reporter) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO; copy then
  // refuses it as not a regular file.
  process::Fd fd = internal::open_below(folder, rel, O_RDONLY | O_NONBLOCK);
  if (fd.get() < 0) return std::unexpected(Stopped{Refused::io(shown, last_error())});
  return copy(name, fd.get(), shown, listed, reporter);
}

Written<void> Writer::copy(std::string_view name, int fd, const fs::path& source, std::optional<uint64_t> listed,
                           Reporter& reporter) {
  struct stat st {};
  // Type, size, mode and time all come from the open descriptor, so they describe the very file
  // being read even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0) return std::unexpected(Stopped{Refused::io(source, last_error())});
  if (!S_ISREG(st.st_mode) || (listed && *listed != static_cast<uint64_t>(st.st_size)))
    return std::unexpected(Stopped{Refused::io_failed(text_of(source), "it changed while it was being packed")});
  uint64_t expected = static_cast<uint64_t>(st.st_size);

  // The content is cut at the size the header promises: a file that grows
  // is cut, one that shrinks is a failure of its own.
  std::optional<Refused> slot;
  std::error_code failure =
      put(tar::headers({.name = std::string(name), .mode = mode_of(st), .mtime = mtime_of(st), .size = expected}));
  std::array<char, copy_chunk> buffer;
  // If the header says 10 bytes and the file has grown to 15, the first read asks for 10 and the
  // loop ends. If it has shrunk to 6, the first read leaves 4 expected and the next returns 0,
  // which is the refusal below. Padding can't stand in for missing content, since the header is
  // already out.
  while (!failure && expected > 0) {
    ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(expected, buffer.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = last_error();
      break;
    }
    if (n == 0) {
      slot = Refused::io_failed(text_of(source), "it changed while it was being packed");
      break;
    }
    expected -= static_cast<uint64_t>(n);
    if (auto added = reporter.add(static_cast<uint64_t>(n)); !added) {
      slot = added.error();
      break;
    }
    failure = put(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  if (slot) return std::unexpected(Stopped{slot});
  // Padding is worked out from the header's size; expected has been counted down to 0 by now.
  if (!failure) failure = put(tar::padding(static_cast<uint64_t>(st.st_size)));
  if (!failure) return {};
  // Read errors and put errors both arrive here, and an io_failed refusal is given the source's
  // path in place of the archive's. A reached cap has no refusal and passes through unchanged.
  auto stop = stopped(failure);
  if (stop.refused && stop.refused->kind() == Refused::Code::io_failed)
    stop.refused = Refused::io_failed(text_of(source), stop.refused->error());
  return std::unexpected(stop);
}

Written<uint64_t> Writer::finish() {
  if (auto e = put(tar::end_marker())) return std::unexpected(stopped(e));
  if (zstd_ == nullptr) return std::unexpected(stopped(std::make_error_code(std::errc::not_enough_memory)));
  ZSTD_inBuffer in{nullptr, 0, 0};
  size_t left = 0;
  // With ZSTD_e_end the return value is how much is still to be flushed, so one call isn't enough:
  // 70,000 held bytes need at least three rounds of the 32,768-byte buffer. Stopping before 0
  // would leave the frame without its end.
  do {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    left = ZSTD_compressStream2(zstd_, &out, &in, ZSTD_e_end);
    if (ZSTD_isError(left)) return std::unexpected(stopped(zstd_error()));
    if (auto e = limited_.write(out_.data(), out.pos)) return std::unexpected(stopped(e));
  } while (left != 0);
  if (auto e = limited_.flush()) return std::unexpected(stopped(e));
  return limited_.written();
}

// Casting a negative time straight to unsigned would turn -1 into 18446744073709551615.
uint64_t mtime_of(const struct stat& metadata) {
  return metadata.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(metadata.st_mtim.tv_sec);
}

}  // namespace transfer::archive
