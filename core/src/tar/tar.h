// The tar container, POSIX ustar with pax extended headers: the exact
// bytes of every header we write, and a reader of the entries of a stream.
// Plain functions over bytes; no files, no compression, no locks.
//
//   out << tar::headers({.name = "files/a.txt", .type = tar::regular, .mode = 0644, .size = 3});
//   out << "abc" << tar::padding(3);          // content, then zeros to a 512-byte block
//   out << tar::end_marker();
//
//   tar::Reader reader(source);                // source: anything with read(buf, n)
//   while (auto entry = reader.next()) { if (!*entry) break; use(**entry, reader); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tar {

inline constexpr size_t block = 512;
inline constexpr char regular = '0';
inline constexpr char directory = '5';
inline constexpr char symlink = '2';
inline constexpr char pax = 'x';
// What the link-name field holds when the real target is in a pax record.
inline constexpr std::string_view long_link = "vorn-long-link";

struct Header {
  std::string name;  // the full name, UTF-8
  char type = regular;
  uint32_t mode = 0644;
  uint64_t mtime = 0;
  uint64_t size = 0;
  std::string link;  // symbolic links only; may be any text
};

// The header blocks of one entry: a pax extended header entry first when
// the name or the link target doesn't fit the ustar fields, then the ustar
// header. The entry's content and its padding follow.
std::string headers(const Header& header);
// Zeros that pad `size` bytes of content to a whole block.
std::string padding(uint64_t size);
// Two zero blocks.
std::string end_marker();

// The pieces of `headers`, open for tests.
std::string pax_record(std::string_view key, std::string_view value);
std::string short_name(std::string_view name);
// The ustar header block alone; `name` must fit (see `fits`).
std::string ustar(std::string_view name, char type, uint32_t mode, uint64_t mtime, uint64_t size,
                  std::string_view link);
// Whether `name` goes into the name and prefix fields unchanged.
bool fits(std::string_view name);

// Where a reader's bytes come from: `read` answers how many bytes it put in
// `buffer` (0 at the end of the stream) or the reason it can't.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::expected<size_t, std::string> read(char* buffer, size_t size) = 0;
};

struct Entry {
  std::string name;                 // raw bytes, the pax "path" when given
  std::optional<std::string> link;  // the pax "linkpath", else the link-name field when not empty
  char type = regular;              // '\0' and '7' are reported as they stand
  uint64_t size = 0;
  std::optional<uint32_t> mode;   // none when the field can't be read
  std::optional<uint64_t> mtime;  // none when the field can't be read
};

// Reads entries one after another; pax extended headers are applied to
// the entry after them and never reported. Content the caller leaves
// unread is skipped by the next `next`.
class Reader {
 public:
  explicit Reader(Source& source) : source_(&source) {}

  // The next entry, none at the end (the end marker, or the end of the
  // stream between entries), or the reason it can't be read.
  std::expected<std::optional<Entry>, std::string> next();
  // Reads up to `size` bytes of the current entry's content; 0 once it is
  // all read. A stream that ends early is a failure.
  std::expected<size_t, std::string> read(char* buffer, size_t size);

 private:
  std::expected<bool, std::string> fill(char* out, size_t size);  // false: clean end before any byte
  std::expected<void, std::string> skip_rest();
  Source* source_;
  uint64_t left_ = 0;    // content bytes of the current entry not yet read
  uint64_t padded_ = 0;  // its padding after them
};

}  // namespace tar
