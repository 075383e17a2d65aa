/*
 * Seals a file for one transfer and opens it again, with a key both sides derive through HPKE in
 * auth mode. A sealed file is a header (label line and encapsulated key) followed by chunks, each
 * with its own tag; the header is authenticated with every chunk. Sealing shares blocks of chunks
 * between up to two threads that write at computed offsets, while the calling thread reports
 * progress. Opening goes through the chunks in order and writes each one's bytes only after its
 * tag verifies; a failed opening removes the output.
 */
#include "transfer/seal/seal.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "common/hpke.h"
#include "common/transfer_labels.h"
#include "process/process.h"

namespace transfer::seal {

namespace {

constexpr size_t file_buffer = 8192;
// A chunk is 4 MiB / 64 = 65536 bytes and a Poly1305 tag 16, so a full stored chunk takes 65552.
constexpr uint64_t stored_chunk = chunk + tag;
constexpr uint64_t block_chunks = 64;  // 4 MiB read and written at a time while sealing
// Sealing is the cipher's work on independent chunks, shared by two
// threads: one seals while the other reads or writes. More only wait on
// each other in the file system (one file's writes take its lock in turn,
// and its pages are found and charged one by one), and seal slower.
constexpr uint64_t kMostWorkers = 2;

Refused tampered() { return Refused::of(Refused::Code::tampered); }
Refused truncated() { return Refused::of(Refused::Code::truncated); }
std::error_code last_error() { return {errno, std::system_category()}; }

// The chunk key; wiped when it goes.
struct ChunkKey {
  hpke::Secret key;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_buffered(const fs::path& path, bool write) {
  int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, write ? "wb" : "rb"));
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, file_buffer);
  return file;
}

Result<uint64_t> length_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(Refused::io(path, last_error()));
  return static_cast<uint64_t>(st.st_size);
}

// Bytes 0 to 2 stay zero, 3 to 10 hold the index big-endian and 11 the last flag: index 258 as the
// last chunk ends in 1, 2, 1. A nonce must not repeat under one key; every file can start at index
// 0 because each sealing derives a new key.
std::array<uint8_t, 12> nonce(uint64_t index, bool last) {
  std::array<uint8_t, 12> n{};
  for (int i = 0; i < 8; ++i) n[3 + i] = static_cast<uint8_t>(index >> (56 - 8 * i));
  n[11] = last ? 1 : 0;
  return n;
}

std::optional<ChunkKey> chunk_key(const hpke::Context& context) {
  auto key = context.export_secret(transfer_labels::payload, 32);
  // The cipher takes a bare pointer and reads 32 bytes from it, so a secret of another size must
  // be refused here.
  if (key.bytes().size() != 32) return std::nullopt;
  return ChunkKey{std::move(key)};
}

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Opens (and checks the tag of) `size` bytes of `in` into `out`; false
// when the cipher fails or the tag doesn't verify.
bool open_chunk(const ChunkKey& key, uint64_t index, bool last, std::string_view aad, const uint8_t* in, size_t size,
                uint8_t* out, uint8_t* tag_bytes) {
  Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  auto n = nonce(index, last);
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.key.bytes().data(), n.data()) != 1)
    return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag), tag_bytes) != 1) return false;
  // The first update has no output: it feeds the header as associated data and must come before
  // the chunk. The second already writes plaintext to `out`, but only the final call checks the
  // tag, so after false `out` must not be used.
  return EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(aad.data()),
                           static_cast<int>(aad.size())) == 1 &&
         EVP_DecryptUpdate(ctx.get(), out, &len, in, static_cast<int>(size)) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
}

// Seals chunk after chunk with one cipher context, the key set once and
// only the nonce each time.
class Sealer {
 public:
  // The zero nonce only completes the set-up; `seal` replaces it before it encrypts. A context
  // holds the state of one message at a time, so each worker needs its own Sealer.
  explicit Sealer(const ChunkKey& key) : ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
    ready_ = ctx_ && EVP_EncryptInit_ex(ctx_.get(), EVP_chacha20_poly1305(), nullptr, key.key.bytes().data(),
                                        nonce(0, false).data()) == 1;
  }

  // `size` bytes of `in` sealed into `out`, the tag right after them.
  bool seal(uint64_t index, bool last, std::string_view aad, const uint8_t* in, size_t size, uint8_t* out) {
    auto n = nonce(index, last);
    int len = 0;
    // Null cipher and key keep those already set and start a new message under the new nonce.
    // `out` needs room for `size` + 16 bytes.
    return ready_ && EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, n.data()) == 1 &&
           EVP_EncryptUpdate(ctx_.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(aad.data()),
                             static_cast<int>(aad.size())) == 1 &&
           EVP_EncryptUpdate(ctx_.get(), out, &len, in, static_cast<int>(size)) == 1 &&
           EVP_EncryptFinal_ex(ctx_.get(), out + len, &len) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag), out + size) == 1;
  }

 private:
  Cipher ctx_;
  bool ready_ = false;
};

bool write_all(int fd, const uint8_t* at, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Rounds up without adding first, so it can't overflow: 65536 bytes make 1 chunk, 65537 make 2,
// and 0 make none.
uint64_t chunks_of(uint64_t length, uint64_t size) { return length / size + (length % size ? 1 : 0); }

// Reads `size` bytes at `at` unless the file ends first; how many came.
std::expected<size_t, std::error_code> read_at(int fd, uint8_t* to, size_t size, uint64_t at) {
  size_t got = 0;
  while (got < size) {
    // `pread` takes its own offset and leaves the descriptor's alone, so two workers can share one
    // descriptor; the same goes for `pwrite` below.
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool write_at(int fd, const uint8_t* from, size_t size, uint64_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, from, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The blocks of one file shared by the workers that seal it: each takes
// the next block, reads it, seals its chunks straight into its own out
// block (each chunk followed by its tag) and writes that where it goes.
struct Blocks {
  int in = -1, out = -1;
  // For 5 MiB of plain bytes in `length`, `count` is 80 chunks and `blocks` is 2.
  uint64_t length = 0, count = 0, blocks = 0;
  fs::path plain_path, sealed_path;
  std::atomic<uint64_t> next{0};
  // Guards `sealed`, `running` and `failed`; `next` is atomic and is taken without it.
  std::mutex mutex;
  std::condition_variable moved;
  uint64_t sealed = 0;  // plain bytes sealed and written
  int running = 0;
  std::optional<Refused> failed;

  // A worker still finishes the block it holds, then finds `next` past the end; further increments
  // do no harm.
  void stop() { next = blocks; }

  // `running` counts the workers before they start.
  void run(const ChunkKey& key, std::string_view head, uint64_t header_size) {
    std::optional<Refused> fault = seal_blocks(key, head, header_size);
    std::lock_guard hold(mutex);
    --running;
    // The first failure is the one kept. Moving from an optional leaves it engaged, so the test of
    // `fault` below still holds.
    if (fault && !failed) failed = std::move(fault);
    if (fault) stop();
    moved.notify_all();
  }

 private:
  std::optional<Refused> seal_blocks(const ChunkKey& key, std::string_view head, uint64_t header_size) {
    std::vector<uint8_t> block(block_chunks * chunk);
    std::vector<uint8_t> out_block(block_chunks * stored_chunk);
    Sealer sealer(key);
    std::optional<Refused> fault;
    for (uint64_t b = next++; b < blocks && !fault; b = next++) {
      const uint64_t first = b * block_chunks;
      // With 5 MiB, block 1 starts at chunk 64 and has min(64, 80 - 64) = 16 chunks, so `want` is
      // 1 MiB, read from offset 4 MiB.
      const uint64_t chunks = std::min(block_chunks, count - first);
      const size_t want = static_cast<size_t>(std::min(length - first * chunk, chunks * chunk));
      auto got = read_at(in, block.data(), want, first * chunk);
      if (!got) {
        fault = Refused::io(plain_path, got.error());
        break;
      }
      // The file shrank after its length was taken, so the chunk count and the last flag would no
      // longer fit it.
      if (*got != want) {
        fault = Refused::io(plain_path, std::make_error_code(std::errc::io_error));
        break;
      }
      size_t filled = 0;
      for (uint64_t c = 0; c < chunks && !fault; ++c) {
        const uint64_t i = first + c;
        const size_t size = static_cast<size_t>(std::min(want - c * chunk, chunk));
        if (!sealer.seal(i, i + 1 == count, head, block.data() + c * chunk, size, out_block.data() + filled))
          fault = tampered();
        filled += size + tag;
      }
      if (fault) break;
      // Every chunk in the earlier blocks is full, so the place is known without waiting for them:
      // block 1 goes to `header` + 64 * 65552 = `header` + 4195328.
      if (!write_at(out, out_block.data(), filled, header_size + first * stored_chunk)) {
        fault = Refused::io(sealed_path, last_error());
        break;
      }
      std::lock_guard hold(mutex);
      sealed += want;
      moved.notify_all();
    }
    // Failures in the loop break instead of returning so that this wipe of the plaintext runs.
    OPENSSL_cleanse(block.data(), block.size());
    return fault;
  }
};

Result<uint64_t> open_into(const fs::path& sealed, const fs::path& plain, std::string_view transfer_id, bool to_mac,
                           const Keys& keys, Reporter& reporter) {
  auto length = length_of(sealed);
  if (!length) return length;
  if (auto began = reporter.begin(Phase::opening, *length); !began) return std::unexpected(began.error());
  File in = open_buffered(sealed, false);
  if (!in) return std::unexpected(Refused::io(sealed, last_error()));
  std::string head(header, '\0');
  if (std::fread(head.data(), 1, header, in.get()) != header) {
    if (std::ferror(in.get())) return std::unexpected(Refused::io(sealed, last_error()));
    return std::unexpected(truncated());
  }
  if (std::string_view(head).substr(0, transfer_labels::line.size()) != transfer_labels::line)
    return std::unexpected(tampered());
  hpke::Key enc{};
  // The label line fills the first 17 bytes and the key the rest, so `header` must be 17 plus the
  // size of `enc`, or the copy runs past it.
  std::copy(head.begin() + 17, head.end(), enc.begin());
  // A wrong peer key, transfer id or direction can't be told here: it derives another key, and the
  // first chunk's tag then fails.
  auto context = hpke::setup_auth_receiver(enc, keys.own, keys.peer, info(transfer_id, to_mac));
  if (!context) return std::unexpected(tampered());
  auto key = chunk_key(*context);
  if (!key) return std::unexpected(tampered());

  File out = open_buffered(plain, true);
  if (!out) return std::unexpected(Refused::io(plain, last_error()));
  uint64_t body = *length - std::min(*length, header);
  if (body < tag) return std::unexpected(truncated());
  // The last chunk is worked out from the file's length, so in a cut file an earlier chunk takes
  // that place. With 65552 + 10 bytes of body, the second chunk has 10, too few for a tag.
  uint64_t count = chunks_of(body, stored_chunk);
  std::vector<uint8_t> buffer(stored_chunk);
  std::vector<uint8_t> opened(chunk);
  for (uint64_t i = 0; i < count; ++i) {
    size_t stored = static_cast<size_t>(std::min(body - i * stored_chunk, stored_chunk));
    if (stored < tag) return std::unexpected(truncated());
    if (std::fread(buffer.data(), 1, stored, in.get()) != stored) {
      if (std::ferror(in.get())) return std::unexpected(Refused::io(sealed, last_error()));
      return std::unexpected(truncated());  // it shrank while we read it
    }
    bool last = i + 1 == count;
    size_t size = stored - tag;
    auto* tag_bytes = buffer.data() + size;
    if (!open_chunk(*key, i, last, head, buffer.data(), size, opened.data(), tag_bytes)) {
      // A full last chunk sealed as "not last" means the file was cut right
      // after it: the chunks that should follow are missing.
      if (last && stored == stored_chunk &&
          open_chunk(*key, i, false, head, buffer.data(), size, opened.data(), tag_bytes))
        return std::unexpected(truncated());
      // A cut inside a chunk also ends here if 16 bytes or more of it remain, as the bytes then
      // taken for the tag are not the tag.
      return std::unexpected(tampered());
    }
    if (size > 0 && std::fwrite(opened.data(), 1, size, out.get()) != size)
      return std::unexpected(Refused::io(plain, last_error()));
    if (auto added = reporter.add(stored); !added) return std::unexpected(added.error());
  }
  OPENSSL_cleanse(opened.data(), opened.size());
  // Written bytes may still sit in the buffer. A full disk has to show up here, since `FileCloser`
  // ignores what `fclose` returns.
  if (std::fflush(out.get()) != 0) return std::unexpected(Refused::io(plain, last_error()));
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return *length;
}

}  // namespace

// `peer` is a public key, so only `own` needs wiping.
Keys::~Keys() { OPENSSL_cleanse(own.data(), own.size()); }

// Both sides must build the same bytes, which ties the key to one transfer and one direction. The
// zero bytes keep the fields from running into each other.
std::string info(std::string_view transfer_id, bool to_mac) {
  std::string out(transfer_labels::format);
  out += '\0';
  out += transfer_id;
  out += '\0';
  out += to_mac ? transfer_labels::to_mac : transfer_labels::to_cloud;
  return out;
}

uint64_t sealed_length(uint64_t plain) { return plain + tag * std::max<uint64_t>(1, chunks_of(plain, chunk)) + header; }

// Rounds down to what surely fits: after the header, 65552 + 20 bytes hold 65536 + 4 plain ones,
// while 65552 + 10 hold 65536, as 10 bytes can't take a tag.
uint64_t largest_plain(uint64_t sealed) {
  uint64_t a = sealed < header ? 0 : sealed - header;
  uint64_t full = a / stored_chunk, rest = a % stored_chunk;
  return full * chunk + (rest < tag ? 0 : rest - tag);
}

Result<uint64_t> seal_file(const fs::path& plain, const fs::path& sealed, std::string_view transfer_id, bool to_mac,
                           const Keys& keys, Reporter& reporter) {
  auto length = length_of(plain);
  if (!length) return length;
  if (auto began = reporter.begin(Phase::sealing, *length); !began) return std::unexpected(began.error());
  auto sender = hpke::setup_auth_sender(keys.peer, keys.own, info(transfer_id, to_mac));
  if (!sender) return std::unexpected(tampered());
  auto key = chunk_key(sender->context);
  if (!key) return std::unexpected(tampered());
  // `head` must come to exactly `header` bytes, because the blocks are written from that offset
  // on.
  std::string head(transfer_labels::line);
  head.append(reinterpret_cast<const char*>(sender->enc.data()), sender->enc.size());

  process::Fd in(::open(plain.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return std::unexpected(Refused::io(plain, last_error()));
  process::Fd out(::open(sealed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.get() < 0) return std::unexpected(Refused::io(sealed, last_error()));
  if (!write_all(out.get(), reinterpret_cast<const uint8_t*>(head.data()), head.size()))
    return std::unexpected(Refused::io(sealed, last_error()));
  // An empty file still gets one chunk, a bare tag; `open_into` refuses a body shorter than that.
  const uint64_t count = std::max<uint64_t>(1, chunks_of(*length, chunk));
  Blocks work{.in = in.get(),
              .out = out.get(),
              .length = *length,
              .count = count,
              .blocks = chunks_of(count, block_chunks),
              .plain_path = plain,
              .sealed_path = sealed};
  // Each worker seals whole blocks, read and written at their own offsets,
  // so no block waits for another; this thread hands the count to the
  // reporter and holds no lock while it reports.
  const uint64_t wanted = std::min<uint64_t>(work.blocks, kMostWorkers);
  std::vector<std::thread> workers;
  work.running = static_cast<int>(wanted);
  for (uint64_t w = 0; wanted > 1 && w < wanted; ++w) {
    try {
      workers.emplace_back([&] { work.run(*key, head, header); });
    } catch (const std::system_error&) {
      // This worker will never count itself down, so it is taken off here, or the loop below would
      // not end. One that did start seals all the blocks alone.
      std::lock_guard hold(work.mutex);
      --work.running;
    }
  }
  // One block, or no thread to be had: this thread seals them all.
  if (workers.empty()) {
    work.running = 1;
    work.run(*key, head, header);
  }
  uint64_t reported = 0;
  std::optional<Refused> failed;
  for (bool over = false; !over;) {
    std::unique_lock hold(work.mutex);
    work.moved.wait(hold, [&] { return work.sealed != reported || work.running == 0; });
    // Both values are read under one lock: once `running` is 0, `sealed` is final, so the last
    // progress isn't missed.
    const uint64_t now_sealed = work.sealed;
    over = work.running == 0;
    if (!failed) failed = work.failed;
    hold.unlock();
    // After a failure nothing more is reported, but the loop goes on until no worker is running.
    if (failed || now_sealed == reported) continue;
    if (auto added = reporter.add(now_sealed - reported); !added) {
      failed = added.error();
      work.stop();
    }
    reported = now_sealed;
  }
  // A thread may still be returning from `run`, which uses `work`, `key` and `head` by reference.
  // Returning before this join would destroy joinable threads, which ends the process.
  for (auto& worker : workers) worker.join();
  if (failed) return std::unexpected(*failed);
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return sealed_length(*length);
}

Result<uint64_t> open_file(const fs::path& sealed, const fs::path& plain, std::string_view transfer_id, bool to_mac,
                           const Keys& keys, Reporter& reporter) {
  auto opened = open_into(sealed, plain, transfer_id, to_mac, keys, reporter);
  if (!opened) {
    // The caller gets the refusal from `open_into`, whether or not the removal works. It also runs
    // when the refusal came before `plain` was opened, so a file already at that path goes too.
    std::error_code ignored;
    fs::remove(plain, ignored);
  }
  return opened;
}

}  // namespace transfer::seal
