/*
 * Talks HTTP to the transfer service and moves a sealed file to or from its part addresses.
 * Service requests go through `call`, which adds the credential and turns a reply outside 2xx into
 * a refusal; identifiers and slots are checked before they join a request path. An upload checks
 * the layout, then puts the parts in order, one try at a time: the try's thread sends and passes
 * byte counts back through a channel, while the caller's thread reports them and decides on
 * retries. A download needs no such thread and streams each part on the caller's thread into the
 * output file.
 */
#include "transfer/service/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "threads/threads.h"

namespace transfer::service {

namespace {

// Counted per part and per set of slots: three tries in the slots at hand and three more after one
// refresh, so at most six for a part.
constexpr int tries_per_slots = 3;
// The longest an upload waits before it calls the reporter again, so a refusal from the reporter
// is noticed even while no bytes move.
constexpr auto wait_step = std::chrono::milliseconds(200);

// Reads errno, so call it right after the failed system call, before another one can change the
// value.
std::error_code last_error() { return {errno, std::system_category()}; }

// Plain range comparisons, so the locale plays no part and a negative char simply doesn't match.
bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Refused not_an_id() { return Refused::network("not a transfer id"); }

Refused transport(const http::Error& error) { return Refused::network(error.detail); }

}  // namespace

// The "error" word wins over the status: a 404 with the word "busy" gives a network refusal saying
// "busy", while a 404 without a string "error" gives expired. The too_big refusals carry 0 because
// the reply isn't read for a size.
Refused service_refusal(unsigned status, const nlohmann::json& reply) {
  if (reply.is_object()) {
    auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) {
      const auto& word = error->get_ref<const std::string&>();
      if (word == "too_big") return Refused::too_big(0, {});
      if (word == "expired" || word == "no_such_transfer") return Refused::of(Refused::Code::expired);
      return Refused::network(word);
    }
  }
  if (status == 404) return Refused::of(Refused::Code::expired);
  if (status == 413) return Refused::too_big(0, {});
  return Refused::network("HTTP " + std::to_string(status));
}

namespace {

Result<uint64_t> length_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(Refused::io(path, last_error()));
  return static_cast<uint64_t>(st.st_size);
}

// An open file descriptor, closed when the value goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // A copy would close the same descriptor a second time.
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// What one try's thread tells the waiting side: byte counts as they are
// read, then the end of the request.
struct Channel {
  std::mutex lock;  // "part channel lock"
  std::condition_variable changed;
  std::deque<uint64_t> counts;
  // Set under the lock together with `result`, after the last count, so a reader that sees it true
  // can take the result as final.
  bool over = false;
  // Empty when the request threw; otherwise the inner value is either the answer or the transport
  // error.
  std::optional<std::expected<http::Streamed, http::Error>> result;

  void count(uint64_t n) {
    std::lock_guard hold(lock);
    counts.push_back(n);
    changed.notify_one();
  }
  void end(std::optional<std::expected<http::Streamed, http::Error>> got) {
    std::lock_guard hold(lock);
    result = std::move(got);
    over = true;
    changed.notify_one();
  }
};

// The reader over one part of the file: the part's bytes and no more, each
// read's count sent over the channel.
struct Counted {
  // Shared, because the try's thread may go on reading after the caller's side has returned.
  std::shared_ptr<Fd> file;
  std::shared_ptr<Channel> channel;
  uint64_t left = 0;

  std::expected<size_t, std::string> read(char* buffer, size_t size) {
    // Capping at `left` keeps the read out of the next part's bytes. With 10 left and a buffer of
    // 64, 10 are asked for; with none left, the read asks for 0 and returns 0.
    size = static_cast<size_t>(std::min<uint64_t>(size, left));
    ssize_t n;
    // A signal can interrupt the read before it moves any bytes; that is no failure, so it is
    // tried again.
    do n = ::read(file->fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    left -= static_cast<uint64_t>(n);
    channel->count(static_cast<uint64_t>(n));
    return static_cast<size_t>(n);
  }
};

}  // namespace

bool transfer_id_ok(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), hex);
}

bool slot_ok(std::string_view slot) {
  return !slot.empty() && slot.size() <= 80 && std::all_of(slot.begin(), slot.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'F') || c == ':';
  });
}

// The identifier is checked here because later calls put it into request paths as it stands.
Result<Slots> slots_of(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(Refused::network(json::invalid_type(value, "struct Slots")));
  auto slots = json::decode<Slots>(value);
  if (!slots) return std::unexpected(Refused::network(slots.error()));
  if (!transfer_id_ok(slots->transfer_id)) return std::unexpected(not_an_id());
  return std::move(*slots);
}

// Takes its own copy of the reply so it can add the key; an "object_id" replaces a "transfer_id"
// already there. A reply that isn't an object passes through unchanged and is refused by
// `slots_of`.
Result<Slots> object_slots(nlohmann::json value) {
  if (value.is_object() && value.contains("object_id")) value["transfer_id"] = value["object_id"];
  return slots_of(value);
}

// For a size of 250 and a part_size of 100, parts of 100, 100 and 50 pass: they start at 0, 100
// and 200 and end at 250. A middle part of another size fails at the next part's start; the last
// may have whatever size completes the sum. No parts at all pass for a size of 0.
Done check_parts(const Slots& slots, uint64_t size) {
  uint64_t start = 0;
  for (size_t k = 0; k < slots.parts.size(); ++k) {
    const auto& part = slots.parts[k];
    // Tested by division before the product below is formed, since a wrapped product could match
    // `start` by chance. The first part is left out because k is 0 there.
    bool overflow = k > 0 && slots.part_size > UINT64_MAX / k;
    if (part.n != k || overflow || start != slots.part_size * k)
      return std::unexpected(Refused::network("the parts don't follow each other"));
    if (part.size > UINT64_MAX - start) return std::unexpected(Refused::network("the parts aren't the stream's size"));
    start += part.size;
  }
  if (start != size) return std::unexpected(Refused::network("the parts aren't the stream's size"));
  for (const auto& part : slots.parts)
    if (!http::safe_address(part.url)) return std::unexpected(Refused::network("not a part address"));
  return {};
}

Refused part_refusal(unsigned status) {
  if (status == 403 || status == 404) return Refused::of(Refused::Code::expired);
  return Refused::network("HTTP " + std::to_string(status));
}

// Trailing slashes go because the paths added later begin with one.
Service::Service(std::string base, bool cloud, Credential credential)
    : base_(std::move(base)), cloud_(cloud), credential_(std::move(credential)) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

std::string Service::transfers() const { return base_ + (cloud_ ? "/v1/cloud/host/transfers" : "/v1/cloud/transfers"); }

Result<nlohmann::json> Service::call(std::string_view method, const std::string& address,
                                     const std::optional<nlohmann::json>& body) {
  // Asked anew for each request, so a credential that changed between calls is picked up; without
  // one, nothing is sent.
  auto credential = credential_();
  if (!credential) return std::unexpected(credential.error());
  http::Request request{.method = std::string(method),
                        .url = address,
                        .headers = {{"Authorization", *credential}},
                        .body = body ? json::wire(*body) : std::string()};
  auto got = http::send(request, {.limit = request_limit, .trust = trust_});
  if (!got) return std::unexpected(transport(got.error()));
  auto reply = json::parse(got->body, json::Duplicates::last_wins);
  // A body that doesn't parse becomes null rather than a failure. A delete therefore succeeds on
  // its 2xx status alone, while `slots_of` refuses the null where slots are needed.
  nlohmann::json value = reply ? std::move(*reply) : nlohmann::json();
  if (got->status >= 200 && got->status <= 299) return value;
  return std::unexpected(service_refusal(got->status, value));
}

Result<Slots> Service::create(uint64_t size, const std::optional<std::string>& project,
                              const std::optional<std::string>& transfer_id) {
  if (transfer_id && !transfer_id_ok(*transfer_id)) return std::unexpected(not_an_id());
  nlohmann::json body = {{"direction", cloud_ ? "to_mac" : "to_cloud"}, {"size", size}};
  if (cloud_ && project) body["project"] = *project;
  if (transfer_id) body["transfer_id"] = *transfer_id;
  auto reply = call("POST", transfers(), body);
  if (!reply) return std::unexpected(reply.error());
  return slots_of(*reply);
}

Result<Slots> Service::fetch(std::string_view transfer_id) {
  if (!transfer_id_ok(transfer_id)) return std::unexpected(not_an_id());
  auto reply = call("GET", transfers() + "/" + std::string(transfer_id), std::nullopt);
  if (!reply) return std::unexpected(reply.error());
  return slots_of(*reply);
}

Done Service::delete_transfer(std::string_view transfer_id) {
  if (!transfer_id_ok(transfer_id)) return std::unexpected(not_an_id());
  if (auto done = call("DELETE", transfers() + "/" + std::string(transfer_id), std::nullopt); !done)
    return std::unexpected(done.error());
  return {};
}

Result<Slots> Service::create_object(std::string_view slot, std::string_view kind, uint64_t size) {
  if (!slot_ok(slot)) return std::unexpected(Refused::network("not a slot"));
  auto reply =
      call("POST", base_ + "/v1/cloud/changes", nlohmann::json{{"kind", kind}, {"size", size}, {"slot", slot}});
  if (!reply) return std::unexpected(reply.error());
  return object_slots(std::move(*reply));
}

Result<nlohmann::json> Service::object_done(std::string_view object_id) {
  if (!transfer_id_ok(object_id)) return std::unexpected(not_an_id());
  return call("POST", base_ + "/v1/cloud/changes/" + std::string(object_id) + "/done", nlohmann::json::object());
}

Done Service::delete_slot(std::string_view slot) {
  if (!slot_ok(slot)) return std::unexpected(Refused::network("not a slot"));
  if (auto done = call("DELETE", base_ + "/v1/cloud/changes/slot/" + std::string(slot), std::nullopt); !done)
    return std::unexpected(done.error());
  return {};
}

Done Service::delete_object(std::string_view object_id) {
  if (!transfer_id_ok(object_id)) return std::unexpected(not_an_id());
  if (auto done = call("DELETE", base_ + "/v1/cloud/host/changes/" + std::string(object_id), std::nullopt); !done)
    return std::unexpected(done.error());
  return {};
}

// Fresh slots are asked for under the same transfer identifier and size, so a refresh stays with
// this transfer.
Done Service::upload(const Slots& slots, const fs::path& sealed, Reporter& reporter) {
  auto length = length_of(sealed);
  if (!length) return std::unexpected(length.error());
  auto id = slots.transfer_id;
  return upload_with(slots, sealed, reporter, [this, id, size = *length] { return create(size, std::nullopt, id); });
}

Done Service::upload_with(const Slots& first, const fs::path& sealed, Reporter& reporter, const Fresh& fresh) {
  auto length = length_of(sealed);
  if (!length) return std::unexpected(length.error());
  if (auto began = reporter.begin(Phase::uploading, *length); !began) return began;
  if (auto checked = check_parts(first, *length); !checked) return checked;
  Slots slots = first;
  // The parts go one after another over one kept connection.
  auto connection = std::make_shared<http::Connection>();
  for (size_t index = 0; index < slots.parts.size(); ++index) {
    std::optional<Refused> last;
    bool refreshed = false;
    // Tries 0, 1 and 2 use the current slots. At 3 the slots are refreshed and the count returns
    // to 0 within the same pass, which goes straight on to a new try; the next time it reaches 3,
    // the last refusal is returned.
    for (int attempt = 0;; ++attempt) {
      if (attempt == tries_per_slots) {
        if (refreshed) return std::unexpected(*last);
        auto got = fresh();
        if (!got) return std::unexpected(got.error());
        // Fresh slots come from a new reply, so they must pass the same layout check before an
        // offset or address is taken from them. They then serve the remaining parts too.
        if (auto checked = check_parts(*got, *length); !checked) return checked;
        if (index >= got->parts.size()) return std::unexpected(Refused::network("the fresh slots lack a part"));
        slots = std::move(*got);
        refreshed = true;
        attempt = 0;
      }
      auto put = put_part(slots.parts[index], slots.part_size, sealed, reporter, connection);
      if (put) break;
      // Cancelling ends the upload at once; other refusals count as a failed try.
      if (put.error().kind() == Refused::Code::cancelled) return put;
      last = put.error();
    }
  }
  return reporter.finish();
}

// Makes one try at one part. It opens the file itself, so a retry starts from its own offset and
// shares no file position with an earlier try's thread that may still be running.
Done Service::put_part(const Part& part, uint64_t part_size, const fs::path& sealed, Reporter& reporter,
                       std::shared_ptr<http::Connection>& connection) {
  auto file = std::make_shared<Fd>(::open(sealed.c_str(), O_RDONLY | O_CLOEXEC));
  if (file->fd < 0) return std::unexpected(Refused::io(sealed, last_error()));
  // `check_parts` has already shown that this product doesn't overflow: part 2 with a part_size of
  // 100 starts at byte 200.
  if (::lseek(file->fd, static_cast<off_t>(part_size * part.n), SEEK_SET) < 0)
    return std::unexpected(Refused::io(sealed, last_error()));
  // The progress before this try. A transport error or a refusing status rewinds to it, so the
  // next try's bytes aren't counted on top.
  auto remembered = reporter.done();
  auto channel = std::make_shared<Channel>();
  auto counted = std::make_shared<Counted>(Counted{file, channel, part.size});
  http::Request request{.method = "PUT", .url = part.url};
  http::Options options{.limit = part_limit, .trust = trust_};
  // Captures by value, the shared pointers included, because this function can return while the
  // thread still runs; a reference to a local would then dangle.
  auto started = threads::try_spawn([channel, counted, request, options, connection, size = part.size] {
    std::optional<std::expected<http::Streamed, http::Error>> got;
    // An exception must not leave the thread, and `end` has to run in either case: the loop below
    // stops on `over`.
    try {
      http::Upload upload{size, [counted](char* buffer, size_t n) { return counted->read(buffer, n); }};
      got = connection->stream(request, options, &upload, nullptr);
    } catch (...) {
    }
    channel->end(std::move(got));
  });
  if (!started) return std::unexpected(Refused::network("the upload couldn't start"));

  uint64_t counted_here = 0;
  std::unique_lock hold(channel->lock);
  for (;;) {
    channel->changed.wait_for(hold, wait_step, [&] { return !channel->counts.empty() || channel->over; });
    std::deque<uint64_t> counts;
    // Takes the counts and `over` under one hold of the lock. As `end` follows the last count,
    // seeing `over` means no count is left behind. The lock is then released so that the reporter
    // doesn't hold up the reading thread.
    counts.swap(channel->counts);
    bool over = channel->over;
    hold.unlock();
    uint64_t arrived = 0;
    for (auto n : counts) arrived += n;
    // Keeps this try's progress within the part: with a size of 100 and 60 counted, 50 more would
    // add 40. It also keeps the subtraction from going below zero on the next round.
    arrived = std::min(arrived, part.size - counted_here);
    counted_here += arrived;
    // Called even when nothing arrived, since this is where the reporter can stop a stalled
    // upload.
    if (auto added = reporter.add(arrived); !added) {
      // The try's thread still has the connection: the next try makes its own.
      connection = std::make_shared<http::Connection>();
      return added;
    }
    if (over) break;
    hold.lock();
  }
  // Read without the lock: `over` was seen under it, and the thread doesn't touch the result after
  // setting that.
  const auto& got = channel->result;
  if (!got) return std::unexpected(Refused::network("the upload stopped"));
  if (!*got) {
    reporter.rewind(remembered);
    return std::unexpected(transport(got->error()));
  }
  if ((*got)->status < 200 || (*got)->status > 299) {
    reporter.rewind(remembered);
    return std::unexpected(part_refusal((*got)->status));
  }
  return {};
}

Result<uint64_t> Service::download(const Slots& slots, const fs::path& path, Reporter& reporter) {
  uint64_t sum = 0;
  // The sum sticks at the largest value instead of wrapping, so huge part sizes can't add up to a
  // small total that passes the limit below.
  for (const auto& part : slots.parts) sum = part.size > UINT64_MAX - sum ? UINT64_MAX : sum + part.size;
  if (slots.size && *slots.size != sum) return std::unexpected(Refused::of(Refused::Code::truncated));
  if (sum > most_download) return std::unexpected(Refused::too_big(sum, {}));
  if (auto began = reporter.begin(Phase::downloading, sum); !began) return std::unexpected(began.error());
  auto out = Output::create(path);
  if (!out) return std::unexpected(out.error());
  auto parts = slots.parts;
  // The reply's parts may come in any order, but the file is written front to back. After sorting,
  // a missing or repeated number shows as n differing from its position: 0, 1, 1 fails at position
  // 2.
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.n < b.n; });
  for (size_t k = 0; k < parts.size(); ++k)
    if (parts[k].n != k) return std::unexpected(Refused::of(Refused::Code::truncated));
  for (const auto& part : parts)
    if (!http::safe_address(part.url)) return std::unexpected(Refused::network("not a part address"));

  http::Connection connection;
  for (const auto& part : parts) {
    uint64_t got = 0;
    std::optional<Refused> stopped;
    http::Sink sink = [&](std::string_view piece, std::optional<uint64_t>) {
      // `got` never exceeds the part's size, so the subtraction can't wrap. A piece that would go
      // past the end is refused before any of it is written.
      if (piece.size() > part.size - got) {
        stopped = Refused::of(Refused::Code::tampered);
        return false;
      }
      got += piece.size();
      if (auto written = out->write(piece); !written) {
        stopped = written.error();
        return false;
      }
      if (auto added = reporter.add(piece.size()); !added) {
        stopped = added.error();
        return false;
      }
      return true;
    };
    auto answer =
        connection.stream({.method = "GET", .url = part.url}, {.limit = part_limit, .trust = trust_}, nullptr, &sink);
    // Looked at before the answer, so the sink's own reason is the one returned when it stopped
    // the stream.
    if (stopped) return std::unexpected(*stopped);
    if (!answer) return std::unexpected(transport(answer.error()));
    if (answer->status < 200 || answer->status > 299) return std::unexpected(part_refusal(answer->status));
    // The sink catches a part that is too long; one that ended early shows only here, once the
    // request is over.
    if (got < part.size) return std::unexpected(Refused::of(Refused::Code::truncated));
  }
  if (auto flushed = out->flush(); !flushed) return std::unexpected(flushed.error());
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return sum;
}

}  // namespace transfer::service
