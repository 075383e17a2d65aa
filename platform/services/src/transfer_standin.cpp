/*
 * Keeps uploads in memory as numbered parts, hands out the addresses for storing and fetching
 * them, and misbehaves in ways set beforehand. Each connection's thread runs `talk`, which sends
 * part and sink requests to their own handling and takes the others through scripted answers, path
 * and credential checks to `service`. There `create` makes or renews an item and `slots_of` lists
 * its part addresses, which work only with the item's current key. One mutex guards the items, the
 * planned faults and the records, and is taken by connection threads and public methods alike.
 * Connection threads share ownership of State, so it can outlive its Standin.
 */
#include "transfer_standin.h"

#include <fmt/format.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "standin_server.h"

namespace services::transfer {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;

struct Answer {
  unsigned status = 200;
  std::string body;
};

// Transfers and objects share one map and are told apart by `object`; `slot` and `kind` are filled
// for objects alone. `size` is what the client declared when asking for slots.
struct Item {
  bool object = false;
  std::string slot;
  std::string kind;
  std::uint64_t size = 0;
  std::uint64_t part_size = 0;
  std::string key;  // the part addresses' key; fresh slots change it
  // Ordered by part number, which `stored` and `tamper` rely on when they treat the parts as one
  // run of bytes.
  std::map<std::uint64_t, std::string> parts;
  bool done = false;
  std::uint64_t done_order = 0;  // which object of its slot is the newest
};

// `times` is lowered after each use and the entry goes at zero, so 2 answers two requests, and 0
// still answers one.
struct Scripted {
  std::string prefix;
  unsigned status = 0;
  std::string body;
  int times = 1;
};

// Tied to a part number alone, so it strikes the next upload of that part whichever item it
// belongs to.
struct PartFailure {
  std::uint64_t n = 0;
  int times = 0;
  unsigned status = 0;
};

// Bytes that aren't valid UTF-8 are replaced; the library's default would throw on them.
std::string wire(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
Answer error(unsigned status, const char* word) { return {status, wire({{"error", word}})}; }

std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  std::string out;
  for (unsigned char c : raw) out += fmt::format("{:02x}", c);
  return out;
}

// "/a/b/c" split at "/", empty pieces dropped.
std::vector<std::string> pieces(std::string_view path) {
  // "/v1//cloud/" gives "v1" and "cloud". With no slash left, the whole remainder is the last
  // piece and the loop ends.
  std::vector<std::string> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto piece = path.substr(0, slash);
    if (!piece.empty()) out.emplace_back(piece);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return out;
}

}  // namespace

struct Standin::State {
  Options options;
  Server server;
  std::thread accepting;
  // Guarded by `mutex`; read by the accept loop and by uploads waiting on `released`.
  bool stopping = false;

  mutable std::mutex mutex;  // "stand-in lock"
  std::condition_variable released;
  std::map<std::string, Item> items;
  std::deque<Scripted> scripts;
  std::vector<PartFailure> part_failures;
  std::map<std::uint64_t, long> reshapes;
  std::set<std::uint64_t> closes;
  // Spent by the next download listing, of whichever item that is.
  std::optional<std::uint64_t> announced;
  std::vector<std::uint64_t> stalled;
  std::vector<Seen> seen;
  std::uint64_t dones = 0;
  std::uint64_t connections = 0;

  std::string base() const { return server.url(); }

  // "/v1/cloud/host/..." needs the host credential when one is set and otherwise falls back to the
  // ordinary one. With neither set, any request passes. The header must match in full, scheme word
  // included.
  bool allowed(const std::vector<std::string>& at, const std::string& authorization) const {
    bool host = at.size() > 2 && at[2] == "host";
    const auto& needed = host && options.host_credential ? options.host_credential : options.credential;
    return !needed || authorization == *needed;
  }

  // Needs the mutex held, as it reads the item and may clear `announced`.
  json slots_of(const std::string& id, const Item& item, bool download) {
    json parts = json::array();
    // Rounds up: size 10 with parts of 4 gives (10 + 3) / 4 = 3 parts, of 4, 4 and 2 bytes. Size 0
    // gives no parts, and a part size of 0 is kept away from the division.
    std::uint64_t count = item.part_size == 0 ? 0 : (item.size + item.part_size - 1) / item.part_size;
    for (std::uint64_t n = 0; n < count; ++n) {
      auto size = std::min(item.part_size, item.size - n * item.part_size);
      parts.push_back(
          {{"n", n}, {"size", size}, {"url", fmt::format("{}/parts/{}/{}?key={}", base(), id, n, item.key)}});
    }
    json out = {{"part_size", item.part_size}, {"parts", parts}, {"size", item.size}, {"expires_at", 4102444800u}};
    out[item.object ? "object_id" : "transfer_id"] = id;
    // The last part takes up the whole difference: size 10 in parts of 4, announced as 12, lists
    // 4, 4 and 12 - 8 = 4. The stored item is untouched, so the listing after this one is true
    // again.
    if (download && announced) {
      out["size"] = *announced;
      if (!parts.empty()) out["parts"].back()["size"] = *announced - (count - 1) * item.part_size;
      announced.reset();
    }
    return out;
  }

  // Fresh slots of a known transfer keep the parts already stored.
  Answer create(const json& asked, bool object) {
    // A body that didn't parse arrives as a discarded value and fails the first test; a negative,
    // fractional or quoted size fails the last.
    if (!asked.is_object() || !asked.contains("size") || !asked["size"].is_number_unsigned())
      return error(400, "bad_request");
    auto size = asked["size"].get<std::uint64_t>();
    std::string id;
    bool fresh = false;
    if (object) {
      auto slot = asked.value("slot", "");
      // An unfinished object of the same slot is taken up again under its old id. A finished one
      // is left alone, so it stays the slot's newest until the new one is done.
      for (auto& [known, item] : items)
        if (item.object && item.slot == slot && !item.done) id = known;
      if (id.empty()) id = random_hex(16);
      items[id].slot = slot;
      items[id].kind = asked.value("kind", "");
    } else if (asked.contains("transfer_id")) {
      id = asked.value("transfer_id", "");
      if (!items.contains(id)) return error(404, "no_such_transfer");
      fresh = true;
    } else {
      id = random_hex(16);
    }
    auto& item = items[id];
    item.object = object;
    item.size = size;
    item.part_size = options.part_size;
    // A new key on each call makes the addresses handed out earlier answer 403, even when the id
    // stays the same.
    item.key = random_hex(8);
    // A reused object starts over with no parts; only a transfer named by its id keeps what it
    // had.
    if (!fresh) item.parts.clear();
    return {200, wire(slots_of(id, item, false))};
  }

  // Runs with the mutex held and needs at least two pieces in `at`, which `talk` has checked.
  Answer service(bhttp::verb method, const std::vector<std::string>& at, const std::string& body) {
    // Parsing doesn't throw, so the empty body of a GET or DELETE is no trouble; `create` is where
    // a bad one is turned away.
    auto asked = json::parse(body, nullptr, false);
    bool host = at.size() > 2 && at[2] == "host";
    // Drops the shared front so host and ordinary paths take the same branches:
    // "/v1/cloud/host/changes/ab/done" leaves "changes", "ab", "done".
    auto rest = std::vector<std::string>(at.begin() + (host ? 3 : 2), at.end());
    if (rest.empty()) return error(404, "not_found");
    if (rest[0] == "transfers") {
      if (rest.size() == 1 && method == bhttp::verb::post) return create(asked, false);
      if (rest.size() != 2) return error(404, "not_found");
      auto it = items.find(rest[1]);
      // An object's id is unknown here, just as a transfer's id is unknown under "changes" below.
      if (it == items.end() || it->second.object) return error(404, "no_such_transfer");
      if (method == bhttp::verb::get) return {200, wire(slots_of(it->first, it->second, true))};
      if (method == bhttp::verb::delete_) {
        items.erase(it);
        return {200, "{}"};
      }
      return error(405, "method");
    }
    if (rest[0] != "changes") return error(404, "not_found");
    if (rest.size() == 1 && method == bhttp::verb::post) return create(asked, true);
    // Has to precede the lookup by id, which would take "slot" for an id. Finished and unfinished
    // objects of the slot both go, and an empty slot still answers 200.
    if (rest.size() == 3 && rest[1] == "slot" && method == bhttp::verb::delete_) {
      std::erase_if(items, [&](const auto& entry) { return entry.second.object && entry.second.slot == rest[2]; });
      return {200, "{}"};
    }
    auto it = rest.size() >= 2 ? items.find(rest[1]) : items.end();
    if (it == items.end() || !it->second.object) return error(404, "no_such_transfer");
    if (rest.size() == 3 && rest[2] == "done" && method == bhttp::verb::post) {
      it->second.done = true;
      // Marking an object done again gives it a higher number: after A, B, A the orders are A 3
      // and B 2, so A is the newest.
      it->second.done_order = ++dones;
      return {200, wire({{"object_id", it->first}, {"slot", it->second.slot}, {"done", true}})};
    }
    if (rest.size() == 2 && method == bhttp::verb::get) return {200, wire(slots_of(it->first, it->second, true))};
    if (rest.size() == 2 && method == bhttp::verb::delete_) {
      items.erase(it);
      return {200, "{}"};
    }
    return error(404, "not_found");
  }

  // The earliest added script that fits wins. The answer is copied before the entry is erased, and
  // the caller holds the mutex.
  std::optional<Answer> scripted(std::string_view path) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (!path.starts_with(it->prefix)) continue;
      Answer use{it->status, it->body};
      if (--it->times <= 0) scripts.erase(it);
      return use;
    }
    return std::nullopt;
  }

  // The stored item and part an address names, when its key is right.
  Item* part_item(const std::vector<std::string>& at, std::string_view query, std::uint64_t& n) {
    // The query must be exactly the key, with no other parameter. `n` is written only on success,
    // and the pointer is good only while the mutex is held.
    if (at.size() != 3) return nullptr;
    auto it = items.find(at[1]);
    if (it == items.end() || query != "key=" + it->second.key) return nullptr;
    n = std::strtoull(at[2].c_str(), nullptr, 10);
    return &it->second;
  }

  template <class Stream>
  void respond(Stream& stream, unsigned version, const Answer& said, bool keep_alive) {
    bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(said.status), version};
    response.set(bhttp::field::content_type, "application/json");
    response.keep_alive(keep_alive);
    response.body() = said.body;
    response.prepare_payload();
    boost::system::error_code ec;
    bhttp::write(stream, response, ec);
  }

  // Reads a body piece by piece; kept in `out` when given.
  template <class Stream, class Parser>
  bool read_body(Stream& stream, beast::flat_buffer& buffer, Parser& parser, std::string* out) {
    std::vector<char> piece(256 * 1024);
    while (!parser.is_done()) {
      parser.get().body().data = piece.data();
      parser.get().body().size = piece.size();
      boost::system::error_code ec;
      bhttp::read(stream, buffer, parser, ec);
      // `need_buffer` only says the piece is full and more is to come; any other error ends the
      // read.
      if (ec && ec != bhttp::error::need_buffer) return false;
      // After a read, `size` is the room left over: a piece of 262144 bytes with 200000 left
      // yields 62144.
      if (out) out->append(piece.data(), piece.size() - parser.get().body().size);
    }
    return true;
  }

  template <class Stream>
  bool put_part(Stream& stream, beast::flat_buffer& buffer, bhttp::request_parser<bhttp::buffer_body>& parser,
                const std::vector<std::string>& at, std::string_view query) {
    // Read without checking the key, since stalls and planned failures go by part number alone.
    std::uint64_t n = at.size() == 3 ? std::strtoull(at[2].c_str(), nullptr, 10) : 0;
    {
      std::unique_lock hold(mutex);
      // Waits before the body is read, so a stalled upload stays unread. The wait gives up the
      // mutex, and `stopping` lets the waiters out at destruction.
      released.wait(hold, [&] { return stopping || std::find(stalled.begin(), stalled.end(), n) == stalled.end(); });
    }
    std::string body;
    // The mutex is free during this read, so other connections carry on. Without `keep` the body
    // is dropped and an empty part is stored, which a later GET serves as zero bytes.
    if (!read_body(stream, buffer, parser, options.keep ? &body : nullptr)) return false;
    std::lock_guard hold(mutex);
    // Looked up only after the body is in, because the item may have been deleted or given a new
    // key meanwhile.
    auto* item = part_item(at, query, n);
    Answer said{200, "{}"};
    // A planned failure outranks the key check and stores nothing. Several for one part are used
    // up in the order they were added.
    auto failing = std::find_if(part_failures.begin(), part_failures.end(), [&](auto& f) { return f.n == n; });
    if (failing != part_failures.end()) {
      said = {failing->status, "{}"};
      if (--failing->times <= 0) part_failures.erase(failing);
    } else if (!item) {
      said = error(403, "forbidden");
    } else {
      item->parts[n] = std::move(body);
    }
    respond(stream, parser.get().version(), said, parser.get().keep_alive());
    return parser.get().keep_alive();
  }

  // Keeps the connection after a part served whole, when the client asks for it.
  template <class Stream>
  bool get_part(Stream& stream, unsigned version, bool keep_alive, const std::vector<std::string>& at,
                std::string_view query) {
    std::string data;
    {
      std::lock_guard hold(mutex);
      std::uint64_t n = 0;
      auto* item = part_item(at, query, n);
      if (!item) {
        respond(stream, version, error(403, "forbidden"), false);
        return false;
      }
      auto part = item->parts.find(n);
      if (part == item->parts.end()) {
        respond(stream, version, error(404, "no_such_part"), false);
        return false;
      }
      // The connection ends without a byte of answer, once per planned close.
      if (closes.erase(n) > 0) return false;
      // Works on a copy, so a reshape never alters the stored part and the lock can be let go
      // before writing.
      data = part->second;
      if (auto reshape = reshapes.find(n); reshape != reshapes.end()) {
        // A negative value cuts the end and a positive one pads it: -3 turns 10 bytes into 7, and
        // a cut longer than the part leaves it empty.
        if (reshape->second < 0)
          data.resize(data.size() - std::min<size_t>(data.size(), static_cast<size_t>(-reshape->second)));
        else
          data.append(static_cast<size_t>(reshape->second), 'x');
        reshapes.erase(reshape);
      }
    }
    bhttp::response<bhttp::string_body> response{bhttp::status::ok, version};
    response.set(bhttp::field::content_type, "application/octet-stream");
    response.body() = std::move(data);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    boost::system::error_code ec;
    bhttp::write(stream, response, ec);
    return !ec && keep_alive;
  }

  template <class Stream>
  void talk(Stream& stream) {
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code ec;
      bhttp::request_parser<bhttp::buffer_body> parser;
      // Part bodies are streamed, so no limit is set. Reading the header alone first lets
      // `put_part` wait before it takes the body.
      parser.body_limit(boost::none);
      bhttp::read_header(stream, buffer, parser, ec);
      if (ec) return;
      const auto& request = parser.get();
      std::string target(request.target());
      auto question = target.find('?');
      std::string path = target.substr(0, question);
      std::string query = question == std::string::npos ? "" : target.substr(question + 1);
      auto at = pieces(path);
      std::string authorization(request[bhttp::field::authorization]);
      if (!at.empty() && at[0] == "parts" && request.method() == bhttp::verb::put) {
        {
          std::lock_guard hold(mutex);
          // Recorded before any stall, so an upload shows up while it waits. The path goes in
          // without its query, and the body is left empty.
          seen.push_back({"PUT", path, authorization, ""});
        }
        if (!put_part(stream, buffer, parser, at, query)) return;
        continue;
      }
      // Takes and drops a body of any size, with no credential asked and no record made.
      if (!at.empty() && at[0] == "sink") {
        if (!read_body(stream, buffer, parser, nullptr)) return;
        respond(stream, request.version(), {200, "{}"}, request.keep_alive());
        if (!request.keep_alive()) return;
        continue;
      }
      std::string body;
      // The body is read even where it isn't used, so the next request on this connection starts
      // at the right byte.
      if (!read_body(stream, buffer, parser, &body)) return;
      std::string method(request.method_string());
      if (!at.empty() && at[0] == "parts" && request.method() == bhttp::verb::get) {
        {
          std::lock_guard hold(mutex);
          seen.push_back({method, path, authorization, ""});
        }
        if (!get_part(stream, request.version(), request.keep_alive(), at, query)) return;
        continue;
      }
      Answer said;
      {
        std::lock_guard hold(mutex);
        seen.push_back({method, path, authorization, body});
        // Scripts come before the path and credential checks, so they can answer for unknown paths
        // and unauthorized requests too.
        if (auto use = scripted(path))
          said = *use;
        else if (at.size() < 2 || at[0] != "v1" || at[1] != "cloud")
          said = error(404, "not_found");
        else if (!allowed(at, authorization))
          said = error(401, "unauthorized");
        else
          said = service(request.method(), at, body);
      }
      respond(stream, request.version(), said, request.keep_alive());
      if (!request.keep_alive()) return;
    }
  }

  void serve(tcp::socket socket) {
    server.serve(std::move(socket), [this](auto& stream) { talk(stream); });
  }

  void accept_all(const std::shared_ptr<State>& self) {
    for (;;) {
      tcp::socket socket(server.io);
      boost::system::error_code ec;
      server.acceptor.accept(socket, ec);
      {
        std::lock_guard hold(mutex);
        // Tested after the accept because the destructor sets the flag and then pokes the
        // listener; that connection is dropped uncounted.
        if (stopping) return;
        if (!ec) ++connections;
      }
      if (ec) continue;
      std::thread([self, socket = std::move(socket)]() mutable { self->serve(std::move(socket)); }).detach();
    }
  }
};

Standin::Standin(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The flag is set before the accept loop is woken, or the loop would go back to waiting and the
// join would hang. Connection threads are not waited for; each holds its own share of State.
// Without `serve_in_background` there is no thread to join.
Standin::~Standin() {
  {
    std::lock_guard hold(state_->mutex);
    state_->stopping = true;
    state_->released.notify_all();
  }
  if (state_->accepting.joinable()) {
    state_->server.wake_accept();
    state_->accepting.join();
  }
}

// Only opens the listener. Clients can connect from here on, but wait in the backlog until
// `serve_in_background` or `run` accepts them.
std::expected<std::unique_ptr<Standin>, std::string> Standin::start(const Options& options) {
  auto state = std::make_shared<State>();
  state->options = options;
  if (auto opened = state->server.open(options.tls, options.port); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Standin>(new Standin(std::move(state)));
}

std::string Standin::url() const { return state_->base(); }

std::string Standin::certificate_pem() const { return state_->server.certificate_pem(); }

void Standin::serve_in_background() {
  state_->accepting = std::thread([state = state_] { state->accept_all(state); });
}

void Standin::run() { state_->accept_all(state_); }

void Standin::fail_part(std::uint64_t n, int times, unsigned status) {
  std::lock_guard hold(state_->mutex);
  state_->part_failures.push_back({n, times, status});
}

void Standin::answer(const std::string& prefix, unsigned status, const std::string& body, int times) {
  std::lock_guard hold(state_->mutex);
  state_->scripts.push_back({prefix, status, body, times});
}

void Standin::reshape_part(std::uint64_t n, long by) {
  std::lock_guard hold(state_->mutex);
  // A second call for the same part before it is fetched replaces the first.
  state_->reshapes[n] = by;
}

void Standin::close_part(std::uint64_t n) {
  std::lock_guard hold(state_->mutex);
  state_->closes.insert(n);
}

void Standin::announce(std::uint64_t size) {
  std::lock_guard hold(state_->mutex);
  state_->announced = size;
}

void Standin::stall_part(std::uint64_t n) {
  std::lock_guard hold(state_->mutex);
  state_->stalled.push_back(n);
}

void Standin::release() {
  std::lock_guard hold(state_->mutex);
  // Frees every stalled part at once, whichever numbers were stalled.
  state_->stalled.clear();
  state_->released.notify_all();
}

std::optional<std::string> Standin::stored(const std::string& id) const {
  std::lock_guard hold(state_->mutex);
  auto it = state_->items.find(id);
  if (it == state_->items.end()) return std::nullopt;
  std::string out;
  // Missing parts leave no gap: with parts 0 and 2 stored, their bytes stand side by side. A known
  // id with nothing stored gives an empty string, not nullopt.
  for (const auto& [n, data] : it->second.parts) out += data;
  return out;
}

// `at` counts across the joined parts: with two parts of 4 bytes, 6 passes the first, becomes 2
// and changes the second part's third byte. An offset past the end changes nothing, and the same
// call twice restores the byte.
void Standin::tamper(const std::string& id, std::uint64_t at) {
  std::lock_guard hold(state_->mutex);
  auto it = state_->items.find(id);
  if (it == state_->items.end()) return;
  for (auto& [n, data] : it->second.parts) {
    if (at < data.size()) {
      data[at] = static_cast<char>(data[at] ^ 0x5a);
      return;
    }
    at -= data.size();
  }
}

std::vector<json> Standin::objects() const {
  std::lock_guard hold(state_->mutex);
  std::map<std::string, std::pair<std::string, const Item*>> newest;  // by slot
  for (const auto& [id, item] : state_->items) {
    if (!item.object || !item.done) continue;
    auto& kept = newest[item.slot];
    // An empty pair marks a slot not met yet; after that the higher `done_order` wins. The
    // pointers into the map hold because the lock is kept to the end.
    if (!kept.second || kept.second->done_order < item.done_order) kept = {id, &item};
  }
  std::vector<json> out;
  for (const auto& [slot, kept] : newest) {
    // Passing false keeps this listing from spending an announced size meant for a download.
    auto slots = state_->slots_of(kept.first, *kept.second, false);
    slots["slot"] = slot;
    slots["kind"] = kept.second->kind;
    out.push_back(std::move(slots));
  }
  return out;
}

bool Standin::exists(const std::string& id) const {
  std::lock_guard hold(state_->mutex);
  return state_->items.contains(id);
}

std::vector<Seen> Standin::seen() const {
  std::lock_guard hold(state_->mutex);
  return state_->seen;
}

std::uint64_t Standin::connections() const {
  std::lock_guard hold(state_->mutex);
  return state_->connections;
}

}  // namespace services::transfer
