/*
 * Turns entry descriptions into 512-byte tar header blocks and reads such blocks back from a
 * stream. When writing, `headers` decides what fits the fixed fields, moves the rest into pax
 * records and lets `ustar` lay out each block with its checksum. When reading, `next` skips what
 * is left of the previous entry, then parses blocks until one describes an entry, merging in a pax
 * header found before it. `next` and `read` share the count of content bytes left, so nothing else
 * may read from the source between calls.
 */
#include "tar/tar.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8/utf8.h"

namespace tar {

namespace {

constexpr size_t name_size = 100, prefix_size = 155, link_size = 100;
constexpr size_t name_at = 0, mode_at = 100, uid_at = 108, gid_at = 116, size_at = 124, mtime_at = 136, sum_at = 148,
                 type_at = 156, link_at = 157, magic_at = 257, version_at = 263, prefix_at = 345;
// The largest pax extended header we accept: names and targets are paths.
constexpr uint64_t most_pax = 1024 * 1024;

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A numeric field: zero-padded octal and a NUL, or base-256 when the value
// needs more digits than the field has.
void number(std::string& h, size_t at, size_t width, uint64_t value) {
  // One byte of the field is kept for the NUL: width 8 holds up to 2097151 (7 digits), width 12 up
  // to 8589934591 (11 digits). The first branch avoids a shift by 64 bits or more.
  uint64_t octal_max = width - 1 >= 22 ? UINT64_MAX : (uint64_t{1} << (3 * (width - 1))) - 1;
  if (value <= octal_max) {
    // Fills from the right, so 0644 in a field of 8 becomes "0000644" and a NUL.
    for (size_t i = width - 1; i-- > 0; value >>= 3) h[at + i] = static_cast<char>('0' + (value & 7));
    h[at + width - 1] = '\0';
    return;
  }
  // The low byte goes last and the first byte is only the marker. A size of 8589934592 (2 to the
  // 33rd) gives 0x80, six zeros, 2 and four zeros.
  for (size_t i = width; i-- > 1; value >>= 8) h[at + i] = static_cast<char>(value & 0xff);
  h[at] = static_cast<char>(0x80);
}

// Where `name` splits into prefix and name fields; npos when it doesn't.
size_t split_at(std::string_view name) {
  // A name that fits the name field alone gives npos too, so `fits` has to test the length first.
  if (name.size() <= name_size) return std::string_view::npos;
  // The window is one longer than the prefix so that the slash itself may sit at index 155. The
  // last slash leaves the shortest rest; if that is still over 100 bytes, no earlier slash can
  // help.
  auto slash = name.substr(0, prefix_size + 1).rfind('/');
  if (slash == std::string_view::npos || name.size() - slash - 1 > name_size) return std::string_view::npos;
  return slash;
}

// Reads both forms `number` writes, and octal with leading spaces. Damage, overflow and a field
// without digits all give none, so a caller can tell them from a real 0.
std::optional<uint64_t> parse_number(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
    if (static_cast<unsigned char>(field[0]) != 0x80) return std::nullopt;  // negative
    uint64_t value = 0;
    for (size_t i = 1; i < field.size(); ++i) {
      // Tested before the shift, which would push a used top byte out of the value.
      if (value >> 56) return std::nullopt;
      value = value << 8 | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  uint64_t value = 0;
  bool any = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, any = true) {
    if (value >> 61) return std::nullopt;
    value = value << 3 | static_cast<uint64_t>(field[i] - '0');
  }
  // Only spaces and NULs may follow the digits: "644 " is read, "64x" is refused.
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return value;
}

std::string_view until_nul(std::string_view field) { return field.substr(0, field.find('\0')); }

// The checksum field itself counts as eight spaces, so the sum is the same before and after
// `ustar` fills it in. Bytes are added unsigned, and 512 of them stay below what six octal digits
// hold.
uint64_t checksum(std::string_view h) {
  uint64_t sum = 0;
  for (size_t i = 0; i < block; ++i) sum += (i >= sum_at && i < sum_at + 8) ? ' ' : static_cast<unsigned char>(h[i]);
  return sum;
}

// The records of a pax extended header, applied to `path` and `link`.
std::expected<void, std::string> apply_pax(std::string_view records, std::optional<std::string>& path,
                                           std::optional<std::string>& link) {
  while (!records.empty()) {
    auto space = records.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 20) return std::unexpected("a damaged pax record");
    uint64_t length = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::unexpected("a damaged pax record");
      length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    // The length covers the whole record, its own digits and the newline included. For "12
    // path=a/b\n" the space is at 2, the length is 12, and the 8 bytes from index 3 are
    // "path=a/b".
    if (length <= space + 1 || length > records.size() || records[length - 1] != '\n')
      return std::unexpected("a damaged pax record");
    auto record = records.substr(space + 1, length - space - 2);
    records.remove_prefix(length);
    auto equals = record.find('=');
    if (equals == std::string_view::npos) return std::unexpected("a damaged pax record");
    auto key = record.substr(0, equals);
    auto value = std::string(record.substr(equals + 1));
    // A repeated key overwrites the earlier value, and other keys are passed over.
    if (key == "path") path = std::move(value);
    if (key == "linkpath") link = std::move(value);
  }
  return {};
}

}  // namespace

// Names with non-ASCII bytes go to a pax record however short they are.
bool fits(std::string_view name) {
  return ascii(name) && (name.size() <= name_size || split_at(name) != std::string_view::npos);
}

std::string pax_record(std::string_view key, std::string_view value) {
  size_t rest = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
  // The length counts its own digits, so it is recomputed until it settles. With a rest of 98 it
  // goes 98, 100, 101 and stays there, because the extra digit lengthens the record once more.
  size_t length = rest;
  while (std::to_string(length).size() + rest != length) length = std::to_string(length).size() + rest;
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

std::string short_name(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    auto c = static_cast<unsigned char>(name[i]);
    size_t width = 1;
    if (c >= 0x80) {
      // One "_" per character; a byte that starts no valid character is one.
      width = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      // A sequence that is cut off or invalid is taken one byte at a time, so the loop never steps
      // past the end.
      if (i + width > name.size() || !utf8::valid(name.substr(i, width))) width = 1;
    }
    out += (c >= 32 && c <= 126) ? static_cast<char>(c) : '_';
    i += width;
  }
  // Keeps the tail, where the file name and its extension are. The cut can leave a slash in front,
  // which the next line removes; a name of slashes alone becomes empty.
  if (out.size() > 90) out.erase(0, out.size() - 90);
  out.erase(0, out.find_first_not_of('/') == std::string::npos ? out.size() : out.find_first_not_of('/'));
  return out;
}

std::string ustar(std::string_view name, char type, uint32_t mode, uint64_t mtime, uint64_t size,
                  std::string_view link) {
  std::string h(block, '\0');
  // The slash at the split is stored in neither field; the reader puts it back between prefix and
  // name.
  if (auto at = split_at(name); at != std::string_view::npos) {
    h.replace(prefix_at, at, name.substr(0, at));
    name.remove_prefix(at + 1);
  }
  // Replaces as many bytes as it inserts, so the block keeps its length. A name that doesn't fit
  // would run into the fields after it.
  h.replace(name_at, name.size(), name);
  number(h, mode_at, 8, mode);
  number(h, uid_at, 8, 0);
  number(h, gid_at, 8, 0);
  number(h, size_at, 12, size);
  number(h, mtime_at, 12, mtime);
  h[type_at] = type;
  h.replace(link_at, std::min(link.size(), link_size), link.substr(0, link_size));
  h.replace(magic_at, 6, std::string_view("ustar\0", 6));
  h.replace(version_at, 2, "00");
  // Has to follow all other fields, since it sums them. It is stored as six octal digits, a NUL
  // and a space, which `number` wouldn't produce.
  uint64_t sum = checksum(h);
  for (size_t i = 6; i-- > 0; sum >>= 3) h[sum_at + i] = static_cast<char>('0' + (sum & 7));
  h[sum_at + 6] = '\0';
  h[sum_at + 7] = ' ';
  return h;
}

std::string headers(const Header& header) {
  std::string records;
  std::string name = header.name;
  if (!fits(name)) {
    records += pax_record("path", header.name);
    name = short_name(header.name);
  }
  std::string link;
  if (header.type == symlink) {
    link = utf8::lossy(header.link);
    // An empty target gets a record as well, because the reader takes an empty link field to mean
    // no link at all.
    if (link.empty() || link.size() > link_size || !ascii(link)) {
      records += pax_record("linkpath", link);
      link = long_link;
    }
  }
  std::string out;
  if (!records.empty()) {
    // `name` can still be long here, when it fits by splitting and only the link needed a record.
    // With the 11 bytes in front, a 90-byte result makes 101, which `ustar` splits at a slash.
    out = ustar("PaxHeaders/" + short_name(name), pax, 0644, 0, records.size(), {});
    out += records + padding(records.size());
  }
  return out + ustar(name, header.type, header.mode, header.mtime, header.size, link);
}

// The outer remainder turns a full block into nothing: 3 gives 509 zeros, 512 and 0 give none.
std::string padding(uint64_t size) { return std::string((block - size % block) % block, '\0'); }

std::string end_marker() { return std::string(2 * block, '\0'); }

// Loops because a source may hand over fewer bytes than asked. Asking for 0 bytes succeeds without
// touching the source.
std::expected<bool, std::string> Reader::fill(char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    auto n = source_->read(out + got, size - got);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      if (got == 0) return false;
      return std::unexpected("the archive ends inside a header");
    }
    got += *n;
  }
  return true;
}

std::expected<void, std::string> Reader::skip_rest() {
  std::array<char, 8192> sink;
  uint64_t rest = left_ + padded_;
  while (rest > 0) {
    auto n = source_->read(sink.data(), static_cast<size_t>(std::min<uint64_t>(rest, sink.size())));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected("the archive ends inside an entry");
    rest -= *n;
  }
  left_ = padded_ = 0;
  return {};
}

std::expected<std::optional<Entry>, std::string> Reader::next() {
  if (auto skipped = skip_rest(); !skipped) return std::unexpected(skipped.error());
  // Kept outside the loop so that the values from a pax header survive until the entry's own block
  // is read.
  std::optional<std::string> pax_path, pax_link;
  bool after_pax = false;
  for (;;) {
    std::string h(block, '\0');
    auto got = fill(h.data(), block);
    if (!got) return std::unexpected(got.error());
    if (!*got) {
      if (after_pax) return std::unexpected("the archive ends after a pax header");
      return std::optional<Entry>();
    }
    // One zero block is enough to stop; the second one is left unread.
    if (std::all_of(h.begin(), h.end(), [](char c) { return c == '\0'; })) {
      if (after_pax) return std::unexpected("the archive ends after a pax header");
      return std::optional<Entry>();
    }
    auto sum = parse_number(std::string_view(h).substr(sum_at, 8));
    if (!sum || *sum != checksum(h)) return std::unexpected("a header's checksum doesn't match");
    auto magic = std::string_view(h).substr(magic_at, 6);
    bool is_ustar = magic == std::string_view("ustar\0", 6) || magic == "ustar ";
    auto size = parse_number(std::string_view(h).substr(size_at, 12));
    if (!size) return std::unexpected("a header's size can't be read");
    char type = h[type_at];
    if (type == pax) {
      // The size is checked before it is used to allocate the buffer, and two pax headers in a row
      // are refused.
      if (after_pax || *size > most_pax) return std::unexpected("a damaged pax header");
      std::string records(static_cast<size_t>(*size), '\0');
      auto read = fill(records.data(), records.size());
      if (!read || (!*read && !records.empty())) return std::unexpected("the archive ends inside a pax header");
      std::string pad(padding(*size).size(), '\0');
      if (!pad.empty()) {
        auto padded = fill(pad.data(), pad.size());
        if (!padded || !*padded) return std::unexpected("the archive ends inside a pax header");
      }
      if (auto applied = apply_pax(records, pax_path, pax_link); !applied) return std::unexpected(applied.error());
      after_pax = true;
      continue;
    }
    Entry entry;
    entry.type = type;
    entry.size = *size;
    std::string name(until_nul(std::string_view(h).substr(name_at, name_size)));
    auto prefix = is_ustar ? until_nul(std::string_view(h).substr(prefix_at, prefix_size)) : std::string_view();
    // A pax path replaces both fields; otherwise prefix "a" and name "b" give "a/b".
    entry.name = pax_path ? *pax_path : prefix.empty() ? name : std::string(prefix) + "/" + name;
    auto link = until_nul(std::string_view(h).substr(link_at, link_size));
    if (pax_link)
      entry.link = *pax_link;
    else if (!link.empty())
      entry.link = std::string(link);
    if (auto mode = parse_number(std::string_view(h).substr(mode_at, 8)); mode)
      entry.mode = static_cast<uint32_t>(*mode & 07777);
    entry.mtime = parse_number(std::string_view(h).substr(mtime_at, 12));
    // From here `read` and the next `next` rely on these two counts. A pax header never sets them,
    // as its content and padding are consumed above.
    left_ = *size;
    padded_ = padding(*size).size();
    return entry;
  }
}

std::expected<size_t, std::string> Reader::read(char* buffer, size_t size) {
  if (left_ == 0 || size == 0) return 0;
  // Capped at what is left of the content, so a large buffer never receives padding or the next
  // header.
  auto n = source_->read(buffer, static_cast<size_t>(std::min<uint64_t>(size, left_)));
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return std::unexpected("the archive ends inside an entry");
  left_ -= *n;
  return *n;
}

}  // namespace tar
