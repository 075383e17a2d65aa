/*
 * Reads a transfer archive as a stream, checking it on the way. Decoder unpacks the file piece by
 * piece, tar::Reader splits the result into entries, `first` takes the manifest off the front, and
 * `read` hands each later entry to the caller's step. Nothing is collected first, so steps for
 * earlier entries have already run when a later one turns out to be damaged. Refusals about the
 * archive's contents mostly go through `damaged`, which pairs its path with a reason.
 */
#include "transfer/archive/reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/utf8/utf8.h"

namespace transfer::archive {

namespace {

constexpr size_t in_buffer = 65536;

Refused damaged(const fs::path& archive, std::string_view why) {
  return Refused::io_failed(text_of(archive), std::string(why));
}

// Type flags of the tar format: '0', NUL and the contiguous-file flag '7' are regular files, '5' a
// directory, '2' a symbolic link. Others, hard links and devices among them, give none, and `read`
// then refuses the archive.
std::optional<EntryKind> kind_of(char type) {
  switch (type) {
    case '0':
    case '\0':
    case '7':
      return EntryKind::file;
    case '5':
      return EntryKind::dir;
    case '2':
      return EntryKind::link;
    default:
      return std::nullopt;
  }
}

Result<std::unique_ptr<Decoder>> open_decoder(const fs::path& archive) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Refused::io(archive, {errno, std::system_category()}));
  return decoder(archive, fd);
}

}  // namespace

// Also runs for a half-built decoder: ZSTD_freeDCtx accepts null.
Decoder::~Decoder() {
  ZSTD_freeDCtx(zstd_);
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<Decoder>> decoder(const fs::path& archive, int fd) {
  std::unique_ptr<Decoder> d(new Decoder());
  // The decoder owns `fd` from here on, so the failure return below closes it too; the caller must
  // not close it.
  d->fd_ = fd;
  d->zstd_ = ZSTD_createDCtx();
  if (d->zstd_ == nullptr)
    return std::unexpected(Refused::io(archive, std::make_error_code(std::errc::not_enough_memory)));
  // Bounds the window a frame may ask for, so a crafted header can't make
  // us allocate more than zstd's default limit.
  ZSTD_DCtx_setParameter(d->zstd_, ZSTD_d_windowLogMax, 27);
  d->in_.resize(in_buffer);
  return d;
}

// Gives at least one byte unless the stream has ended or `size` is 0, looping because zstd can
// take input without putting anything out yet. A result may be shorter than asked for.
std::expected<size_t, std::string> Decoder::read(char* buffer, size_t size) {
  ZSTD_outBuffer out{buffer, size, 0};
  while (out.pos == 0 && size > 0) {
    if (in_pos_ == in_end_ && !eof_) {
      ssize_t n;
      do n = ::read(fd_, in_.data(), in_.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) return std::unexpected(std::string("the archive can't be read: ") + std::strerror(errno));
      in_pos_ = 0;
      in_end_ = static_cast<size_t>(n);
      eof_ = n == 0;
    }
    if (in_pos_ == in_end_ && eof_) {
      // The file may end only after a complete frame; an empty file has none and is refused as
      // well.
      if (!frame_done_ || !any_frame_) return std::unexpected("the compressed stream is cut short");
      return 0;
    }
    ZSTD_inBuffer in{in_.data(), in_end_, in_pos_};
    size_t rc = ZSTD_decompressStream(zstd_, &out, &in);
    // Counts the compressed bytes zstd really took, not those read from the file, for the ratio
    // below.
    taken_ += in.pos - in_pos_;
    in_pos_ = in.pos;
    if (ZSTD_isError(rc))
      return std::unexpected(std::string("the compressed stream is damaged: ") + ZSTD_getErrorName(rc));
    any_frame_ = true;
    // zstd returns 0 once a frame is fully decoded and flushed. A further frame makes this false
    // again until it ends too.
    frame_done_ = rc == 0;
  }
  given_ += out.pos;
  // Compares totals over the whole stream so far, and only once more than most_unchecked bytes
  // have come out, so small, highly compressible archives pass. The division is whole-number: 1000
  // bytes in and 50999 out count as 50. The max avoids dividing by zero.
  if (given_ > most_unchecked && given_ / std::max<uint64_t>(taken_, 1) >= most_ratio)
    return std::unexpected(fmt::format("it unpacks to more than {} times its size", most_ratio));
  return out.pos;
}

Refused more_than_declared(const fs::path& archive) { return damaged(archive, "it holds more than its manifest says"); }

// Both limits are checked before either is lowered, so the unsigned counts can't wrap. With 2
// files and 10 bytes left, taking 4 leaves 1 and 6; an empty file still uses up one file.
Done Declared::take(uint64_t size) {
  if (files_ == 0 || size > bytes_) return std::unexpected(more_than_declared(archive_));
  --files_;
  bytes_ -= size;
  return {};
}

Result<Manifest> first(const fs::path& archive, tar::Reader& entries) {
  auto next = entries.next();
  if (!next) return std::unexpected(damaged(archive, "not an archive Vorn wrote"));
  if (!*next) return std::unexpected(damaged(archive, "empty"));
  const auto& entry = **next;
  // The size is checked before the text is allocated, so the entry's header can't ask for more
  // than most_manifest bytes.
  if (utf8::lossy(entry.name) != manifest_name || entry.size > most_manifest)
    return std::unexpected(damaged(archive, "its manifest isn't first"));
  std::string text(static_cast<size_t>(entry.size), '\0');
  // A read may bring fewer bytes than asked for, so this repeats until the declared size is there;
  // 0 before that means the stream ended early.
  for (size_t got = 0; got < text.size();) {
    auto n = entries.read(text.data() + got, text.size() - got);
    if (!n || *n == 0) return std::unexpected(damaged(archive, "its manifest is cut short"));
    got += *n;
  }
  auto manifest = parse_manifest(text);
  if (!manifest) return std::unexpected(damaged(archive, "its manifest isn't Vorn's"));
  if (manifest->v != 1) return std::unexpected(damaged(archive, "its manifest is from another version of Vorn"));
  return std::move(*manifest);
}

// Stops after the manifest, so damage in later entries goes unnoticed here.
Result<Manifest> manifest_of(const fs::path& archive) {
  auto source = open_decoder(archive);
  if (!source) return std::unexpected(source.error());
  tar::Reader entries(**source);
  return first(archive, entries);
}

Result<Manifest> read(const fs::path& archive, const Step& step) {
  auto source = open_decoder(archive);
  if (!source) return std::unexpected(source.error());
  tar::Reader entries(**source);
  auto manifest = first(archive, entries);
  if (!manifest) return manifest;
  uint64_t total = 0;
  for (;;) {
    auto next = entries.next();
    if (!next) return std::unexpected(damaged(archive, "an entry is damaged"));
    if (!*next) return manifest;
    auto& raw = **next;
    auto kind = kind_of(raw.type);
    if (!kind) return std::unexpected(damaged(archive, "an entry of a kind Vorn never writes"));
    auto name = clean_name(raw.name);
    if (!name) return std::unexpected(damaged(archive, "a name that leads outside the folder"));
    // Adds without overflow: a size larger than what is left becomes most_total + 1. With a limit
    // of 100 and a total of 90, a size of 10 gives 100 and passes, while 20 gives 101 and is
    // refused.
    total = raw.size > most_total - std::min(total, most_total) ? most_total + 1 : total + raw.size;
    if (total > most_total) return std::unexpected(Refused::of(Refused::Code::no_space));
    // `data` points at the local tar reader, so the step has to read the contents before it
    // returns and must not keep the pointer.
    Entry entry{.name = std::move(*name),
                .data = &entries,
                .mtime = raw.mtime.value_or(0),
                .size = raw.size,
                .mode = raw.mode.value_or(0644),
                .kind = *kind};
    if (*kind == EntryKind::link) {
      if (!raw.link) return std::unexpected(damaged(archive, "a link to nothing"));
      entry.link = fs::path(*raw.link);
    }
    if (auto done = step(entry); !done) return std::unexpected(done.error());
  }
}

// Gives the name with single slashes and no "." parts, or none if it is refused: "files//a/./b/"
// becomes "files/a/b", while "/a", "./a", "a/../b" and names with a backslash or a NUL give none.
std::optional<std::string> clean_name(std::string_view raw) {
  if (!utf8::valid(raw)) return std::nullopt;
  while (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  if (raw.empty()) return std::nullopt;
  if (raw.find('\0') != std::string_view::npos || raw.find('\\') != std::string_view::npos) return std::nullopt;
  if (raw.front() == '/') return std::nullopt;
  std::string out;
  bool leading = true;
  while (!raw.empty()) {
    auto slash = raw.find('/');
    auto part = raw.substr(0, slash);
    raw.remove_prefix(slash == std::string_view::npos ? raw.size() : slash + 1);
    if (part.empty()) continue;
    if (part == "..") return std::nullopt;
    if (part == ".") {
      // A "." is refused only in front of the first real part; further on it is dropped.
      if (leading) return std::nullopt;
      continue;
    }
    if (!out.empty()) out += '/';
    out += part;
    leading = false;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace transfer::archive
