/*
 * Fetches one file by running single GETs in a loop until one delivers the body or fails. Each GET
 * streams its pieces straight to disk and reports either completion, the next address or a
 * failure. The loop keeps the state that spans hops: the address, the hop count and the time left.
 */
#include "vornkit/panex_setup/download.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fstream>

#include "base/http/http.h"

namespace VornKit::Download {
namespace {

// The redirect's address, only when it stays on the same host and scheme.
std::optional<std::string> sameHost(const std::string& from, std::string_view location) {
  auto base = boost::urls::parse_absolute_uri(from);
  auto relative = boost::urls::parse_uri_reference(location);
  if (!base || !relative) return std::nullopt;
  boost::urls::url next;
  if (!boost::urls::resolve(*base, *relative, next)) return std::nullopt;
  if (next.host_address() != base->host_address() || next.scheme() != base->scheme()) return std::nullopt;
  return std::string(next.buffer());
}

// One GET: the body written to `into`, a redirect's address to follow, or why not.
std::expected<std::optional<std::string>, Failure> once(const std::string& url, const std::filesystem::path& into,
                                                        const Options& options,
                                                        std::optional<std::chrono::milliseconds> limit,
                                                        const Progress& progress) {
  std::ofstream out;
  std::int64_t written = 0;
  bool unwritable = false;
  bool tooLong = false;
  // Opened at the first piece of a body and truncated, so whatever a redirect's body left in the
  // file is replaced by the next hop.
  auto open = [&] {
    if (!out.is_open()) out.open(into, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
  };
  http::Sink sink = [&](std::string_view piece, std::optional<uint64_t> size) {
    // Checked before writing, so the file never exceeds the limit: with most 10 and 8 written, a
    // piece of 2 is taken and one of 3 refused.
    if (written + static_cast<std::int64_t>(piece.size()) > options.most) {
      tooLong = true;
      return false;
    }
    if (!open() || !out.write(piece.data(), static_cast<std::streamsize>(piece.size()))) {
      unwritable = true;
      return false;
    }
    written += static_cast<std::int64_t>(piece.size());
    if (progress) progress(written, size ? static_cast<std::int64_t>(*size) : 0);
    return true;
  };
  http::Request request{
      .method = "GET", .url = url, .headers = {{"User-Agent", "Vorn"}, {"Cache-Control", "no-cache"}}};
  auto got = http::stream(request, {.limit = limit, .idle = options.idle, .trust = options.trust}, nullptr, &sink);
  // Asked before the stream's own result, so an overlong body is reported as such even if stopping
  // the stream counts as an error.
  if (tooLong) return std::unexpected(Failure{"longer than " + std::to_string(options.most) + " bytes", written});
  if (!got) return std::unexpected(Failure{got.error().detail, written});
  if (unwritable) return std::unexpected(Failure{"can't write the file", written});
  if (got->status >= 300 && got->status < 400) {
    if (auto next = got->location ? sameHost(url, *got->location) : std::nullopt) return next;
    return std::unexpected(Failure{"a redirect away from the host", 0});
  }
  if (got->status < 200 || got->status > 299)
    return std::unexpected(Failure{"the server answered " + std::to_string(got->status), 0});
  // An empty body never reached the sink, so the file is created here.
  if (!open()) return std::unexpected(Failure{"can't write the file", written});
  // Closing flushes what is still buffered, so a full disk may show only now.
  out.close();
  if (!out) return std::unexpected(Failure{"can't write the file", written});
  return std::nullopt;
}

}  // namespace

// A failure can leave a partial file at `into`; removing it is up to the caller.
std::expected<void, Failure> fetch(const std::string& url, const std::filesystem::path& into, const Options& options,
                                   const Progress& progress) {
  using Steady = std::chrono::steady_clock;
  const auto started = Steady::now();
  std::string next = url;
  // The first request isn't a redirect, so 5 redirects allow up to 6 requests.
  for (int hop = 0; hop <= options.redirects; ++hop) {
    std::optional<std::chrono::milliseconds> left;
    if (options.limit) {
      // Each hop gets only what remains of the whole limit: after 45 of 60 seconds, the next has
      // 15.
      left = *options.limit - std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started);
      if (*left <= std::chrono::milliseconds(0)) return std::unexpected(Failure{"timed out", 0});
    }
    auto done = once(next, into, options, left, progress);
    if (!done) return std::unexpected(done.error());
    if (!*done) return {};
    next = **done;
  }
  return std::unexpected(Failure{"too many redirects", 0});
}

}  // namespace VornKit::Download
