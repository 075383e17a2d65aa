// Reading the book from its file a piece at a time: the top level is only
// scanned, each away is cut out as text and read by the strict reader, so
// memory stays within what is kept however large the file is.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/json/state_file.h"
#include "cloud/moved/moved.h"

namespace cloud::moved {

namespace {

constexpr size_t kChunk = size_t{1} << 20;
// A member of the book beside "aways" is a small value ("v") or ignored.
constexpr size_t kMostOther = size_t{64} << 10;
// Ignored keys looked at for repeats; a flood of them goes unchecked.
constexpr size_t kMostKeys = 1024;
// A slow or stuck file system is given up on.
constexpr auto kReadFor = std::chrono::seconds(60);

// The text a byte at a time, fetched in chunks; a failed fetch ends it.
class Scanner {
 public:
  using Fetch = std::function<std::optional<std::string>()>;  // none: failed; empty: the end
  explicit Scanner(Fetch fetch) : fetch_(std::move(fetch)) {}

  int peek() {
    if (at_ == chunk_.size() && !ended_) fill();
    return at_ < chunk_.size() ? static_cast<unsigned char>(chunk_[at_]) : -1;
  }
  void skip() { ++at_; }
  void spaces() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) skip();
  }
  bool failed() const { return failed_; }

  // One JSON value's text as it stands, kept up to `most` bytes; past that
  // `over` is set and the rest passed over. Its grammar is the strict
  // reader's to check: here only its end is found.
  std::string value(size_t most, bool& over) {
    std::string out;
    over = false;
    const auto keep = [&](int c) {
      if (out.size() < most)
        out += static_cast<char>(c);
      else
        over = true;
      skip();
    };
    int c = peek();
    if (c == '"') {
      keep(c);
      string_rest(keep);
      return out;
    }
    if (c != '{' && c != '[') {
      for (; c != -1 && !ends_scalar(c); c = peek()) keep(c);
      return out;
    }
    size_t depth = 0;
    for (; c != -1; c = peek()) {
      keep(c);
      if (c == '"') {
        string_rest(keep);
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        break;
      }
    }
    return out;
  }

 private:
  static bool ends_scalar(int c) {
    return c == ',' || c == ']' || c == '}' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  template <class Keep>
  void string_rest(const Keep& keep) {
    for (int c = peek(); c != -1; c = peek()) {
      keep(c);
      if (c == '"') return;
      if (c == '\\' && peek() != -1) keep(peek());
    }
  }
  void fill() {
    auto next = fetch_();
    if (!next) failed_ = true;
    if (!next || next->empty()) {
      ended_ = true;
      chunk_.clear();
    } else {
      chunk_ = std::move(*next);
    }
    at_ = 0;
  }

  Fetch fetch_;
  std::string chunk_;
  size_t at_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// The aways as they are read, without those that can't be real.
struct Kept {
  const Bounds& bounds;
  std::vector<Away> aways;
  std::set<std::string> ids;
  size_t bytes = 0;
  size_t left_out = 0;

  void add(Away away, size_t size) {
    if (away.away_id.size() > most_away_id || ids.contains(away.away_id) || bytes + size > bounds.most_bytes) {
      ++left_out;
      return;
    }
    bytes += size;
    ids.insert(away.away_id);
    aways.push_back(std::move(away));
  }
  // The newest untaken ones stay, as booking them keeps them.
  void bound_untaken() {
    size_t untaken = static_cast<size_t>(std::ranges::count_if(aways, &Away::untaken));
    for (auto it = aways.begin(); untaken > most_untaken && it != aways.end();) {
      if (!it->untaken()) {
        ++it;
        continue;
      }
      it = aways.erase(it);
      --untaken;
      ++left_out;
    }
  }
};

std::expected<void, std::string> read_aways(Scanner& in, Kept& kept) {
  if (in.peek() != '[') return std::unexpected("\"aways\" isn't a list");
  in.skip();
  in.spaces();
  if (in.peek() == ']') return in.skip(), std::expected<void, std::string>();
  for (size_t i = 0;; ++i) {
    bool over = false;
    const std::string text = in.value(kept.bounds.most_away_bytes, over);
    if (in.failed()) return std::unexpected("it can't be read");
    if (over) {
      ++kept.left_out;
    } else {
      auto value = json::parse(text);
      if (!value) return std::unexpected(fmt::format("away {}: {}", i, value.error()));
      auto away = json::decode<Away>(*value, json::Rules{.other_shapes = false});
      if (!away) return std::unexpected(fmt::format("away {}: {}", i, away.error().description()));
      kept.add(std::move(*away), text.size());
    }
    in.spaces();
    const int c = in.peek();
    in.skip();
    if (c == ']') return {};
    if (c != ',') return std::unexpected(fmt::format("expected , or ] after away {}", i));
    in.spaces();
  }
}

// The book with every member but "aways" gathered into a small object the
// strict reader and decoder take as a whole; `left_out` counts the aways
// that can't be real.
std::expected<Book, std::string> read_book(Scanner& in, const Bounds& bounds, size_t& left_out) {
  Kept kept{.bounds = bounds};
  std::string rest = "{";
  std::set<std::string> keys;
  in.spaces();
  if (in.peek() != '{') return std::unexpected(in.failed() ? "it can't be read" : "it isn't a JSON map");
  in.skip();
  in.spaces();
  if (in.peek() == '}')
    in.skip();
  else
    for (;;) {
      bool over = false;
      const std::string key_text = in.value(kMostOther, over);
      auto key = json::parse(key_text);
      if (over || !key || !key->is_string()) return std::unexpected("expected a key in the map");
      const std::string name = key->get<std::string>();
      if (keys.contains(name)) return std::unexpected(fmt::format("duplicate field `{}`", name));
      if (keys.size() < kMostKeys || name == "v" || name == "aways") keys.insert(name);
      in.spaces();
      if (in.peek() != ':') return std::unexpected(fmt::format("expected : after `{}`", name));
      in.skip();
      in.spaces();
      if (name == "aways") {
        if (auto read = read_aways(in, kept); !read) return std::unexpected(read.error());
      } else {
        // Only the version is decoded; an oversized member is none, and
        // the others are only checked.
        const std::string value = in.value(kMostOther, over);
        if (!over)
          if (auto read = json::parse(value); !read)
            return std::unexpected(fmt::format("`{}`: {}", name, read.error()));
        if (name == "v") rest += key_text + ":" + (over ? "null" : value);
      }
      in.spaces();
      const int c = in.peek();
      in.skip();
      if (c == '}') break;
      if (c != ',') return std::unexpected(fmt::format("expected , or }} after `{}`", name));
      in.spaces();
    }
  in.spaces();
  if (in.failed()) return std::unexpected("it can't be read");
  if (in.peek() != -1) return std::unexpected("trailing characters after the map");
  rest += '}';
  auto value = json::parse(rest);
  if (!value) return std::unexpected(value.error());
  auto book = json::decode<Book>(*value, json::Rules{.other_shapes = false});
  if (!book) return std::unexpected(book.error().description());
  // A book without its version predates versions.
  if (!value->contains("v")) book->v = 0;
  kept.bound_untaken();
  book->aways = std::move(kept.aways);
  left_out = kept.left_out;
  return std::move(*book);
}

}  // namespace

std::expected<Book, std::string> parse(std::string_view text, const Bounds& bounds) {
  bool given = false;
  Scanner in([&]() -> std::optional<std::string> {
    if (given) return std::string();
    given = true;
    return std::string(text);
  });
  size_t left_out = 0;
  return read_book(in, bounds, left_out);
}

Book Book::load(const std::filesystem::path& path, const Bounds& bounds) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return Book{};
  auto file = files::open(path, files::Links::follow);
  if (!file) {
    json::set_aside(path, "host", errno == EINVAL ? "it isn't a plain file" : "it can't be read");
    return Book{};
  }
  const auto deadline = std::chrono::steady_clock::now() + kReadFor;
  uint64_t at = 0;
  Scanner in([&]() -> std::optional<std::string> {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    auto chunk = files::read_at(*file, at, kChunk);
    if (chunk) at += chunk->size();
    return chunk;
  });
  size_t left_out = 0;
  auto book = read_book(in, bounds, left_out);
  if (book && left_out > 0)
    std::fputs(fmt::format("host: moved.json: left out {} aways no take-over could have written\n", left_out).c_str(),
               stderr);
  if (book) return std::move(*book);
  json::set_aside(path, "host", book.error());
  return Book{};
}

}  // namespace cloud::moved
