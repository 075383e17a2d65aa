/*
 * Holds what the transfer operations share: refusals, progress, temporary folders, buffered file
 * writing and small text and path helpers. File failures become a `Refused` through `Refused::io`
 * and travel back as the error side of a `Result`; a progress callback that answers false comes
 * back the same way, as "cancelled". `Reporter` expects `begin`, then `add` for the bytes done,
 * then `finish`, and `Output` expects a `flush` after the last `write`. The only mutable global is
 * the scratch counter.
 */
#include "transfer/transfer.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "common/private_dir.h"
#include "base/utf8/utf8.h"

namespace transfer {

namespace {

struct CaseText {
  Refused::Code code;
  std::string_view word;
  std::string_view message;  // fixed text, or the form of one that carries data
};

// Indexed by the enum's value, so the rows must stand in the order of `Refused::Code`: a case
// added in the middle of one needs its row at the same place in the other, or later codes show
// their neighbour's word and text.
constexpr CaseText cases[] = {
    {Refused::Code::too_big, "too_big", "That's {}, more than the 1 GB a transfer can take."},
    {Refused::Code::no_space, "no_space", "Di duver's disk is full."},
    {Refused::Code::busy, "busy", "An agent is working in that project. Stop it first."},
    {Refused::Code::expired, "expired", "That transfer waited too long and was deleted. Send it again."},
    {Refused::Code::tampered, "tampered", "That transfer was changed on the way and was refused."},
    {Refused::Code::truncated, "truncated", "That transfer arrived incomplete and was refused."},
    {Refused::Code::no_such_project, "no_such_project", "That project isn't on Di duver any more."},
    {Refused::Code::not_a_repo, "not_a_repo", "That folder isn't a git project."},
    {Refused::Code::git_failed, "git_failed", "git refused: {}"},
    {Refused::Code::network, "network", "The transfer couldn't reach Vorn's service. Check your connection."},
    {Refused::Code::cancelled, "cancelled", "The transfer was cancelled."},
    {Refused::Code::no_such_folder, "no_such_folder", "The folder it came from isn't there any more."},
    {Refused::Code::io_failed, "io_failed", "Vorn couldn't read or write {}: {}"},
    {Refused::Code::changed_on_cloud, "changed_on_cloud",
     "Its project on Di duver has changes of its own. Bring them back first."},
};

const CaseText& case_of(Refused::Code code) { return cases[static_cast<size_t>(code)]; }

// Tells apart folders that one process makes in the same instant, from whatever thread.
std::atomic<uint64_t> scratch_counter{0};

}  // namespace

Refused Refused::of(Code code) { return Refused(code); }

Refused Refused::too_big(uint64_t size, Largest largest) {
  Refused r(Code::too_big);
  r.size_ = size;
  r.largest_ = std::move(largest);
  return r;
}

Refused Refused::git_failed(std::string said) {
  Refused r(Code::git_failed);
  r.said_ = std::move(said);
  return r;
}

Refused Refused::network(std::string said) {
  Refused r(Code::network);
  r.said_ = std::move(said);
  return r;
}

Refused Refused::no_such_folder(std::string path) {
  Refused r(Code::no_such_folder);
  r.path_ = std::move(path);
  return r;
}

Refused Refused::io_failed(std::string path, std::string error) {
  Refused r(Code::io_failed);
  r.path_ = std::move(path);
  r.error_ = std::move(error);
  return r;
}

// A full disk gets its own case, which carries no data, so the path and the system's wording are
// dropped there. Otherwise both are kept and end up in the message.
Refused Refused::io(const fs::path& path, std::error_code error) {
  if (error == std::errc::no_space_on_device || (error.category() == std::system_category() && error.value() == 28))
    return of(Code::no_space);
  return io_failed(text_of(path), error.message());
}

std::string_view Refused::code() const { return case_of(code_).word; }

// Just the three cases listed have "{}" in their form. The form is picked at run time, so fmt
// can't check it while compiling: a placeholder added to another row needs a branch here, or its
// braces are shown as they stand.
std::string Refused::message() const {
  auto form = case_of(code_).message;
  switch (code_) {
    case Code::too_big:
      return fmt::format(fmt::runtime(form), size_words(size_));
    case Code::git_failed:
      return fmt::format(fmt::runtime(form), said_);
    case Code::io_failed:
      return fmt::format(fmt::runtime(form), path_, error_);
    default:
      return std::string(form);
  }
}

// Adds the data a case carries. What git said is already inside the message, while the network's
// words appear here alone, and only when there are any.
nlohmann::json Refused::to_json() const {
  nlohmann::json out = {{"code", code()}, {"message", message()}};
  switch (code_) {
    case Code::too_big: {
      out["size"] = size_;
      auto& largest = out["largest"] = nlohmann::json::array();
      for (const auto& [path, bytes] : largest_) largest.push_back({{"bytes", bytes}, {"path", path}});
      break;
    }
    case Code::network:
      if (!said_.empty()) out["said"] = said_;
      break;
    case Code::no_such_folder:
    case Code::io_failed:
      out["path"] = path_;
      break;
    default:
      break;
  }
  return out;
}

std::string to_string(const Refused& refused) { return fmt::format("{}: {}", refused.code(), refused.message()); }

std::ostream& operator<<(std::ostream& out, const Refused& refused) { return out << to_string(refused); }

// The words stand in the order of `Phase`, whose value is the index.
std::string_view word(Phase phase) {
  static constexpr std::string_view words[] = {"packing", "sealing",   "uploading", "waiting", "downloading",
                                               "opening", "unpacking", "starting",  "done",    "failed"};
  return words[static_cast<size_t>(phase)];
}

// Ordered JSON keeps the keys in the order they're set; the plain kind would sort them by name.
nlohmann::ordered_json to_json(const Progress& p) {
  nlohmann::ordered_json out;
  out["phase"] = word(p.phase);
  out["done_bytes"] = p.done_bytes;
  out["total_bytes"] = p.total_bytes;
  return out;
}

// Only the clock's address is kept, so the clock must outlive the reporter.
Reporter::Reporter(Callback callback, clocks::Clock& clock)
    : callback_(std::move(callback)), clock_(&clock), last_(clock.now()) {}

Reporter Reporter::quiet() {
  return Reporter([](const Progress&) { return true; });
}

// Reports at once with 0 bytes, past the throttle, so a new phase shows even when it has nothing
// to count and can be cancelled before its work starts.
Done Reporter::begin(Phase phase, uint64_t total) {
  done_ = reported_ = 0;
  total_ = total;
  phase_ = phase;
  last_ = clock_->now();
  if (!callback_({phase_, 0, total_})) return std::unexpected(Refused::of(Refused::Code::cancelled));
  return {};
}

Done Reporter::report() {
  reported_ = done_;
  last_ = clock_->now();
  if (!callback_({phase_, done_, total_})) return std::unexpected(Refused::of(Refused::Code::cancelled));
  return {};
}

// After `begin`, 3 MiB within two seconds stay silent, and 1 MiB more makes 4 MiB and reports.
// Time is looked at only here, so a stalled operation doesn't notice a stop until its next bytes.
Done Reporter::add(uint64_t bytes) {
  done_ += bytes;
  if (done_ - reported_ >= every_bytes || clock_->now() - last_ >= every_time) return report();
  return {};
}

// `reported_` must not stay above `done_`, since `add` subtracts them unsigned. With 8 MiB
// reported and 10 done, going back to 6 lowers both to 6; left at 8, the next small `add` would
// wrap to a huge difference and report at once.
void Reporter::rewind(uint64_t to) {
  done_ = to;
  reported_ = std::min(reported_, to);
}

// Sends what the throttle held back; a count that was already reported, such as the 0 of an empty
// phase, isn't sent twice.
Done Reporter::finish() {
  if (done_ == reported_) return {};
  return report();
}

// `O_EXCL` makes the check for an existing file and its creation one step. The mode, less the
// umask, counts only for a new file: a truncated one keeps its own.
Result<Output> Output::create(const fs::path& path, unsigned mode, bool fresh) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(Refused::io(path, {errno, std::system_category()}));
  return Output(fd, path);
}

Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}

Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The most one write hands the kernel: a new file's pages are readied
// far faster for writes this size than for writes of a mebibyte or more.
constexpr size_t kMostWritten = 64 * 1024;

// The kernel may take fewer bytes than offered, so the rest is offered again until none is left; a
// call interrupted by a signal before it wrote anything is repeated.
std::error_code write_all(int fd, std::string_view left) {
  while (!left.empty()) {
    auto n = ::write(fd, left.data(), std::min(left.size(), kMostWritten));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::system_category()};
    left.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

// With 8000 bytes held, 300 more would make 8300, over 8192, so the 8000 go out and the 300 are
// kept. A piece of 8192 or more skips the buffer and finds it empty, as even one held byte would
// have forced the flush; that keeps the file's order.
Done Output::write(std::string_view bytes) {
  constexpr size_t buffered = 8192;
  if (buffer_.size() + bytes.size() > buffered)
    if (auto flushed = flush(); !flushed) return flushed;
  if (bytes.size() < buffered) {
    buffer_.append(bytes);
    return {};
  }
  if (auto ec = write_all(fd_, bytes)) return std::unexpected(Refused::io(path_, ec));
  return {};
}

// The buffer is emptied on failure too, so a second call would succeed without those bytes: the
// first refusal has to count.
Done Output::flush() {
  auto ec = write_all(fd_, buffer_);
  buffer_.clear();
  if (ec) return std::unexpected(Refused::io(path_, ec));
  return {};
}

Scratch& Scratch::operator=(Scratch&& other) noexcept {
  if (this != &other) {
    this->~Scratch();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

// An empty path marks a value that was moved from and owns no folder. Errors go into a code nobody
// reads, because a destructor mustn't throw.
Scratch::~Scratch() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Result<Scratch> Scratch::within(const fs::path& parent, std::string_view prefix) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(Refused::io(parent, ec));
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // The part below one second is at most 999999999, 3b9ac9ff in hex, which fits the name's eight
  // digits.
  uint64_t nanos =
      since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1000000000;
  auto name = fmt::format(".vorn-{}-{}-{}-{:08x}", prefix, getpid(), scratch_counter.fetch_add(1), nanos);
  fs::path path = parent / name;
  // `mkdir` sets the permissions as it makes the folder and fails when the name is taken, so an
  // existing folder is never adopted and later deleted.
  if (mkdir(path.c_str(), 0700) != 0) return std::unexpected(Refused::io(path, {errno, std::system_category()}));
  return Scratch(std::move(path));
}

Result<fs::path> temporary_folder() {
  auto dir = private_dir::path();
  if (!dir) return std::unexpected(Refused::io_failed("the private temporary folder", dir.error()));
  return fs::path(*dir);
}

Result<Scratch> Scratch::temporary(std::string_view prefix) {
  auto dir = temporary_folder();
  if (!dir) return std::unexpected(dir.error());
  return within(*dir, prefix);
}

namespace {

// The folding of one lower-case character, or empty when it has none.
std::string_view folded(UChar32 c) {
  switch (c) {
    case U'ß':
      return "ss";
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä':
    case U'å':
      return "a";
    case U'æ':
      return "ae";
    case U'ç':
      return "c";
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
      return "e";
    case U'ì':
    case U'í':
    case U'î':
    case U'ï':
      return "i";
    case U'ñ':
      return "n";
    case U'ò':
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö':
    case U'ø':
      return "o";
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü':
      return "u";
    case U'ý':
    case U'ÿ':
      return "y";
    case U'œ':
      return "oe";
    default:
      return {};
  }
}

bool plain(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

// "Été à Paris!" gives "ete-a-paris": accents fold, each run of other characters becomes one "-",
// and those at the ends go. Cut to 4 it is "ete-", so the end is trimmed again after the cut. Text
// with nothing usable gives `fallback`, which is neither cleaned nor shortened.
std::string slug(std::string_view text, size_t most, std::string_view fallback) {
  auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
    icu::UnicodeString lower(source.char32At(i));
    // One character can become several in lower case, hence the inner loop. The root locale keeps
    // "I" turning into "i" even where the user's language has another rule.
    lower.toLower(icu::Locale::getRoot());
    for (int32_t j = 0; j < lower.length(); j = lower.moveIndex32(j, 1)) {
      UChar32 c = lower.char32At(j);
      if (auto f = folded(c); !f.empty()) {
        out += f;
      } else if (plain(c)) {
        out += static_cast<char>(c);
      } else if (out.empty() || out.back() != '-') {
        out += '-';
      }
    }
  }
  auto first = out.find_first_not_of('-');
  out = first == std::string::npos ? std::string() : out.substr(first);
  while (!out.empty() && out.back() == '-') out.pop_back();
  // By now the text is ASCII alone, so a cut by bytes can't split a character.
  if (out.size() > most) out.resize(most);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string(fallback) : out;
}

std::string text_of(const fs::path& path) { return utf8::lossy(path.native()); }

namespace {

// The path's components, without the empty one a trailing "/" leaves.
std::vector<fs::path> parts(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path)
    if (!part.empty()) out.push_back(part);
  return out;
}

}  // namespace

// Compares whole components, so with "/home/ann" as home, "/home/ann/src" gives "~/src" but
// "/home/annex" stays as it is.
std::string tilde(const fs::path& path, const env::Env& env) {
  auto home = env.value("HOME");
  if (!home) return text_of(path);
  auto base = parts(*home);
  auto all = parts(path);
  if (all.size() < base.size() || !std::equal(base.begin(), base.end(), all.begin())) return text_of(path);
  std::string out = "~";
  for (size_t i = base.size(); i < all.size(); ++i) out += "/" + text_of(all[i]);
  return out;
}

// Without a home, "~" gives an empty path and "~/x" stays as written; a form such as "~ann/x" is
// never expanded.
fs::path untilde(std::string_view text, const env::Env& env) {
  if (text.empty()) return {};
  auto home = env.get("HOME");
  if (text == "~") return home ? fs::path(*home) : fs::path();
  if (text.starts_with("~/") && home) return fs::path(*home) / std::string(text.substr(2));
  return fs::path(std::string(text));
}

// A rename can't cross file systems, so both folders must be on the same one. A failure stops
// midway and leaves the entries already moved in `into`.
Done move_into(const fs::path& from, const fs::path& into) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return std::unexpected(Refused::io(from, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(Refused::io(from, ec));
    auto target = into / it->path().filename();
    fs::rename(it->path(), target, ec);
    if (ec) return std::unexpected(Refused::io(target, ec));
  }
  // A failed step turns the iterator into the end one, which leaves the loop, so its error is
  // caught here.
  if (ec) return std::unexpected(Refused::io(from, ec));
  return {};
}

// The size picks the unit, and one decimal is shown only below 10: 1500 gives "1.5 KB", 12345
// gives "12 KB".
std::string size_words(uint64_t bytes) {
  double n = static_cast<double>(bytes);
  const char* unit = nullptr;
  double q = 0;
  if (n / 1e9 >= 1) {
    q = n / 1e9, unit = "GB";
  } else if (n / 1e6 >= 1) {
    q = n / 1e6, unit = "MB";
  } else if (n / 1e3 >= 1) {
    q = n / 1e3, unit = "KB";
  } else {
    return fmt::format("{} bytes", bytes);
  }
  return q < 10 ? fmt::format("{:.1f} {}", q, unit) : fmt::format("{:.0f} {}", q, unit);
}

uint64_t now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

}  // namespace transfer
