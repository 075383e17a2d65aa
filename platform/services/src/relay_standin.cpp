/*
 * Runs a relay in memory: rooms where one owner, "mac", and its devices exchange envelopes over
 * WebSocket, with frames held for members who are away. A connection passes through `connection`
 * and `talk`; plain requests go on to `respond`, while a socket stays in `member`, where its first
 * message goes to `hello` and later ones to `heard`. Nothing there writes to a socket directly:
 * frames are queued on a Peer, and that socket's `write_all` sends them. The coroutines share one
 * thread, so state changes between two awaits are seen as one step, and a blocking call holds up
 * every member.
 */
#include "relay_standin.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include "standin_server.h"

namespace services::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;

// Makes an awaited operation hand back its error code beside its result instead of throwing, so
// each caller tests `ec`.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// What one peer may make the stand-in hold.
constexpr std::size_t kMostBody = 1 << 20;
constexpr std::size_t kMostHeader = 16 * 1024;
// The longest message a member may send, and the largest flood frame a test may ask for.
constexpr std::size_t kMostFrame = 1 << 20;
constexpr int kMostDepth = 64;
constexpr std::size_t kMostRooms = 256;
constexpr std::size_t kMostDevices = 16;
constexpr std::size_t kMostKept = 256;  // per member, and pairing replies per room
constexpr std::size_t kMostPushes = 1024;
constexpr std::size_t kMostWaiting = 1024;                      // frames not yet written to one socket
constexpr std::size_t kMostErrorText = std::size_t{128} << 20;  // a test's error frame
// Thirty days. Capping a sender's figure here, before it is made signed and added to the clock,
// also keeps a huge one from overflowing.
constexpr std::uint64_t kLongestTtl = 30 * 86400;
constexpr std::int64_t kAwayTtl = 86400;
constexpr auto kIdle = std::chrono::seconds(60);  // an HTTP connection's wait for its next request
// The relay itself gives 4401 for a refused hello, 4403 to a removed device, 4409 to a replaced
// socket and 4410 for a room that is unknown or closed.
constexpr std::uint16_t kCloseCodes[] = {4401, 4403, 4409, 4410};

// Invalid UTF-8 is replaced rather than thrown on, since the exception would end a coroutine in
// mid-conversation.
std::string wire(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string hex(const unsigned char* bytes, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) out += fmt::format("{:02x}", bytes[i]);
  return out;
}

// Gives two digits for each byte, so 16 bytes make an id of 32 digits.
std::string random_hex(size_t count) {
  std::vector<unsigned char> raw(count);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  return hex(raw.data(), raw.size());
}

// 64 digits in small letters. The result is compared as text with the hashes the owner registered,
// so those must be in small letters as well.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return hex(digest, size);
}

// Nesting deeper than the stand-in will hold or write back, strings aside.
bool too_deep(std::string_view text) {
  // Counted over the raw text before it is parsed, so a deep value is never built. 64 open
  // brackets pass and the 65th is refused.
  int depth = 0;
  bool quoted = false, escaped = false;
  for (char c : text) {
    if (quoted) {
      // The character after a backslash is skipped, so an escaped quote doesn't end the string and
      // brackets behind it stay uncounted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMostDepth) return true;
    } else if (c == '}' || c == ']') {
      // Surplus closing brackets can take this below zero; such text isn't valid JSON and fails in
      // the parser.
      --depth;
    }
  }
  return false;
}

// An object read from outside, or null.
json object_of(std::string_view text) {
  if (too_deep(text)) return nullptr;
  auto value = json::parse(text, nullptr, false);
  return value.is_object() ? value : json(nullptr);
}

// Takes any value, so the null that `object_of` gives for bad input simply has no fields. The
// pointer leads into `value` and is good only while that lives unchanged.
const json* field(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A missing field and one of another type look the same to the caller.
std::optional<std::string> text_of(const json& value, std::string_view key) {
  auto* f = field(value, key);
  if (!f || !f->is_string()) return std::nullopt;
  return f->get<std::string>();
}

// "/a/b/c" split at "/", empty pieces dropped.
std::vector<std::string> pieces(std::string_view path) {
  // "/v1//rooms/" gives "v1" and "rooms".
  std::vector<std::string> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto piece = path.substr(0, slash);
    if (!piece.empty()) out.emplace_back(piece);
    // The last piece has no slash behind it, so all that is left is removed and the loop ends.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return out;
}

struct Answer {
  unsigned status = 200;
  std::string body;
  std::optional<std::string> location;
};

Answer error(unsigned status, const char* word) { return {status, wire({{"error", word}})}; }

// `id` names the envelope the error is about, so the sender can match it to what it sent.
json error_frame(const char* word, const std::optional<std::string>& id = std::nullopt) {
  json frame = {{"op", "error"}, {"error", word}};
  if (id) frame["id"] = *id;
  return frame;
}

// One socket as the rest of the stand-in reaches it: frames waiting to go
// out, and the close code to end with once they went.
struct Peer {
  explicit Peer(const asio::any_io_executor& executor) : wake(executor) {}
  // A flood before anything else: this many copies of one frame, written
  // one by one rather than held, so the stand-in stays small.
  std::size_t flood_left = 0;
  // Shared with no one but kept as one text, however many times it is sent.
  std::shared_ptr<const std::string> flood_frame;
  std::deque<std::string> outbox;
  // Once set, no more frames are queued, but those already waiting still go out ahead of the
  // close.
  std::optional<std::uint16_t> closing;
  // Set when the socket's reader has ended; it tells the writer to end too.
  bool gone = false;
  std::uint64_t pings = 0;
  // Used as a signal, not a clock: the writer waits on it without an end time, and cancelling it
  // is what wakes the writer.
  asio::steady_timer wake;

  void say(const json& frame) {
    if (gone || closing) return;
    say_text(wire(frame));
  }
  void say_text(std::string text) {
    if (gone || closing) return;
    // A member that doesn't read is let go rather than held for.
    if (outbox.size() >= kMostWaiting) {
      // The close is sent after the queue has drained, so without this the member would still be
      // owed 1024 frames before it.
      outbox.clear();
      return close(1008);
    }
    outbox.push_back(std::move(text));
    wake.cancel();
  }
  void close(std::uint16_t code) {
    // The first code given stands; later calls change nothing.
    if (gone || closing) return;
    closing = code;
    wake.cancel();
  }
};

// In a member's queue `frame` is the whole deliver or away frame; in a room's `pairings` it is the
// bare envelope.
struct Kept {
  json frame;
  std::string id;
  std::int64_t expires_at = 0;
  bool until_ack = false;  // handed over at each join until acked
};

// The token is held only as its hash. While `watching` is set, the device's leaving is told to the
// owner as an away.
struct Device {
  std::string token_hash;
  json push_token;  // text, or null
  std::string env;
  std::string kind;
  std::int64_t last_seen = 0;
  bool watching = false;
};

struct Room {
  std::string owner_hash;
  bool wake = false;
  // Counts the devices' wake requests made while the owner was absent.
  std::uint64_t wakes = 0;
  std::map<std::string, Device> devices;
  std::map<std::string, std::shared_ptr<Peer>> online;  // by member: "mac" or a device id
  std::map<std::string, std::deque<Kept>> kept;         // by member
  std::map<std::string, Kept> pairings;                 // the owner's replies, by pairing id
  std::vector<json> before_ready;
  std::optional<std::uint16_t> close_before_ready;  // the next hello's socket closed with it instead of `ready`
  std::size_t flood_frames = 0;                     // the next hello's flood before `ready`
  std::size_t flood_bytes = 0;
};

// A deliver frame of exactly `bytes` bytes (or the smallest one), its
// envelope a padding no member opens.
std::string flood_frame(std::size_t bytes) {
  // The frame is measured with an empty padding, 38 bytes, and each "x" adds one. For 100 bytes
  // that makes a padding of 62; for 38 or fewer the padding stays empty.
  const std::string shell = wire({{"op", "deliver"}, {"envelope", {{"pad", ""}}}});
  return wire(
      {{"op", "deliver"}, {"envelope", {{"pad", std::string(bytes > shell.size() ? bytes - shell.size() : 0, 'x')}}}});
}

// `prefix` is compared with the start of the path, so an empty one fits them all.
struct Scripted {
  std::string prefix;
  Answer answer;
  int times = 1;
};

// The owner's key in `online` and `kept`, where device ids are keys too.
constexpr const char* kOwner = "mac";

}  // namespace

// POSTs `body` to the control stand-in at `base` ("http://127.0.0.1:<port>");
// a failure is dropped, as the away is told to the machine all the same.
void post_to_control(const std::string& base, const std::string& token, const std::string& path,
                     const std::string& body) {
  constexpr std::string_view kPlain = "http://127.0.0.1:";
  // Any other base is dropped without a word; the rest of it after the colon is used as the port.
  if (!base.starts_with(kPlain)) return;
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(5));
  beast::error_code ec;
  tcp::resolver resolver(io);
  auto found = resolver.resolve("127.0.0.1", base.substr(kPlain.size()), ec);
  if (ec) return;
  stream.connect(found, ec);
  if (ec) return;
  bhttp::request<bhttp::string_body> request{bhttp::verb::post, path, 11};
  request.set(bhttp::field::host, "127.0.0.1");
  request.set(bhttp::field::authorization, "Bearer " + token);
  request.set(bhttp::field::content_type, "application/json");
  request.body() = body;
  // Sets the Content-Length from the body, so it has to follow the body.
  request.prepare_payload();
  bhttp::write(stream, request, ec);
  if (ec) return;
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> response;
  // The content is ignored, but waiting for it means the control side has dealt with the away
  // before the owner is told its id.
  bhttp::read(stream, buffer, response, ec);
}

// Everything runs on the thread of `server.io`, so nothing here is locked.
struct Standin::State {
  Options options;
  Server server;
  std::thread serving;
  std::map<std::string, Room> rooms;
  std::vector<json> pushes;
  std::deque<Scripted> scripts;
  std::int64_t offset = 0;  // seconds the clock was moved on

  // Expiries and "last seen" times are taken from this clock, so moving `offset` by an hour ages
  // every kept frame by an hour.
  std::int64_t now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + offset;
  }

  // --- the members' frames ---

  static json devices_frame(const Room& room) {
    json list = json::array();
    for (const auto& [id, device] : room.devices) list.push_back({{"device_id", id}, {"last_seen", device.last_seen}});
    return {{"op", "devices"}, {"devices", list}};
  }

  // An absent member misses the frame. Callers that must not lose it look at `online` first and
  // use `keep`.
  static void tell(Room& room, const std::string& who, const json& frame) {
    if (auto it = room.online.find(who); it != room.online.end()) it->second->say(frame);
  }

  static void tell_devices(Room& room, const json& frame) {
    for (auto& [who, peer] : room.online)
      if (who != kOwner) peer->say(frame);
  }

  // Notes the time even when the owner is absent; the owner then learns it from the devices frame
  // at its next join.
  void seen(Room& room, const std::string& device_id, Device& device) {
    device.last_seen = now();
    tell(room, kOwner, {{"op", "seen"}, {"device_id", device_id}, {"at", device.last_seen}});
  }

  void expire(std::deque<Kept>& queue) {
    auto at = now();
    // The end is inclusive: a frame that expires at 1060 is gone once the clock reads 1060.
    std::erase_if(queue, [&](const Kept& kept) { return kept.expires_at <= at; });
  }

  // Keeps a frame for an absent member; false when its queue is full.
  bool keep(Room& room, const std::string& who, Kept kept) {
    auto& queue = room.kept[who];
    // Expired frames are cleared first so that they don't take up room. A queue that is still full
    // refuses the new frame and keeps the older ones.
    expire(queue);
    if (queue.size() >= kMostKept) return false;
    queue.push_back(std::move(kept));
    return true;
  }

  // Hands a member what was kept for it.
  void hand_over(Room& room, const std::string& who, Peer& peer) {
    auto& queue = room.kept[who];
    expire(queue);
    for (const auto& kept : queue) peer.say(kept.frame);
    // Frames kept until acked stay, so a member that joins again before its ack gets them a second
    // time. Others, such as aways, are given once.
    std::erase_if(queue, [](const Kept& kept) { return !kept.until_ack; });
  }

  // Tells the owner a watching device went away, now or when it joins.
  void away(Room& room, const std::string& device_id, const std::string& reason) {
    auto id = random_hex(16);
    json frame = {{"op", "away"}, {"away_id", id}, {"device_id", device_id}, {"reason", reason}, {"at", now()}};
    // A short wait on this thread: the control stand-in is on loopback.
    if (!options.control.empty())
      post_to_control(options.control, options.control_token, "/control/away",
                      wire({{"away_id", id}, {"device_id", device_id}, {"reason", reason}}));
    if (room.online.contains(kOwner))
      tell(room, kOwner, frame);
    else
      keep(room, kOwner, {frame, id, now() + kAwayTtl, false});
  }

  // A member's socket is done with: what its leaving tells the others.
  void left(Room& room, std::string who) {  // a copy: `who` may be the key it erases
    // Taken out first, so what follows already counts the member as absent.
    room.online.erase(who);
    if (who == kOwner) return tell_devices(room, {{"op", "host"}, {"here", false}});
    auto device = room.devices.find(who);
    if (device == room.devices.end()) return;
    seen(room, who, device->second);
    if (device->second.watching) {
      // Cleared before the away is told, so one departure makes one away.
      device->second.watching = false;
      away(room, who, "gone");
    }
  }

  // Closes a member's socket with `code`; its leaving is told at once.
  void part(Room& room, std::string who, std::uint16_t code) {
    auto it = room.online.find(who);
    if (it == room.online.end()) return;
    // `left` takes the member out of `online` right away, so when its reader ends later, `ended`
    // finds nothing to report.
    it->second->close(code);
    left(room, who);
  }

  // Returns the member's name once it has joined. In each other case the result is empty and the
  // socket already has its close code, so the reader passes on nothing more from it.
  std::optional<std::string> hello(const std::string& room_id, std::string_view text,
                                   const std::shared_ptr<Peer>& peer) {
    auto found = rooms.find(room_id);
    if (found == rooms.end()) {
      peer->close(4410);
      return std::nullopt;
    }
    auto& room = found->second;
    auto frame = object_of(text);
    auto who = text_of(frame, "who");
    bool allowed = text_of(frame, "op") == "hello" && who && !who->empty();
    if (allowed && *who == kOwner) {
      auto secret = text_of(frame, "secret");
      // The owner proves itself with the secret behind the hash the room was opened with; a device
      // does so with the token behind the hash the owner gave for it.
      allowed = secret && sha256_hex(*secret) == room.owner_hash;
    } else if (allowed) {
      auto token = text_of(frame, "token");
      auto device = room.devices.find(*who);
      allowed = token && device != room.devices.end() && sha256_hex(*token) == device->second.token_hash;
    }
    if (!allowed) {
      peer->close(4401);
      return std::nullopt;
    }
    // Taken and cleared in one step, so just this hello is flooded. The writer sends the flood
    // ahead of its queue, and so ahead of `ready`.
    if (auto frames = std::exchange(room.flood_frames, 0)) {
      peer->flood_left = frames;
      peer->flood_frame = std::make_shared<const std::string>(flood_frame(room.flood_bytes));
    }
    for (const auto& early : room.before_ready) peer->say(early);
    // These frames go to whichever member's hello is accepted next, owner or device, and only
    // once.
    room.before_ready.clear();
    // Comes after the early frames were queued, so they still reach the socket before it closes.
    // The member never enters `online`, and a socket it already had stays.
    if (auto code = std::exchange(room.close_before_ready, std::nullopt)) {
      peer->close(*code);
      return std::nullopt;
    }
    // The socket it replaces goes quietly: the member is still here.
    if (auto replaced = room.online.find(*who); replaced != room.online.end()) replaced->second->close(4409);
    // The old socket's reader will find another peer under this name and so won't report the
    // member as gone.
    room.online[*who] = peer;
    // The order is part of the conversation: `ready`, then who is present, and last, below, the
    // frames kept for the member.
    peer->say({{"op", "ready"}, {"who", *who}});
    if (*who == kOwner) {
      peer->say(devices_frame(room));
      tell_devices(room, {{"op", "host"}, {"here", true}});
    } else {
      peer->say({{"op", "host"}, {"here", room.online.contains(kOwner)}});
      seen(room, *who, room.devices[*who]);
    }
    hand_over(room, *who, *peer);
    return who;
  }

  // The sender hears "queued" or an error, or nothing at all when the frame went straight to a
  // member who is online.
  void send(Room& room, const std::string& who, const json& frame, Peer& peer) {
    const json* envelope = field(frame, "envelope");
    auto id = envelope ? text_of(*envelope, "id") : std::nullopt;
    auto to = envelope ? text_of(*envelope, "to") : std::nullopt;
    const json* ttl = envelope ? field(*envelope, "ttl_s") : nullptr;
    // A negative or fractional `ttl_s` is refused here. The id is sent back when it could be read.
    if (!id || !to || !ttl || !ttl->is_number_unsigned()) return peer.say(error_frame("bad_envelope", id));
    // A missing "from" differs from any name, so it is refused too.
    if (text_of(*envelope, "from") != who) return peer.say(error_frame("bad_from", id));
    // At clock 1000 a `ttl_s` of 60 expires at 1060.
    auto expires_at = now() + static_cast<std::int64_t>(std::min(ttl->get<std::uint64_t>(), kLongestTtl));
    json deliver = {{"op", "deliver"}, {"envelope", *envelope}};
    if (to->starts_with("pairing:")) {
      if (who != kOwner) return peer.say(error_frame("not_owner", id));
      auto at = now();
      std::erase_if(room.pairings, [&](const auto& entry) { return entry.second.expires_at <= at; });
      if (room.pairings.size() >= kMostKept) return peer.say(error_frame("full", id));
      // The prefix "pairing:" has eight characters, so "pairing:abc" is kept under "abc", the name
      // `pair_answer` looks for. A second reply to the same pairing replaces the first.
      room.pairings[to->substr(8)] = {*envelope, *id, expires_at, false};
      return peer.say({{"op", "queued"}, {"id", *id}});
    }
    auto device = room.devices.find(*to);
    if (*to != kOwner && device == room.devices.end()) return peer.say(error_frame("no_such_member", id));
    // A member who is present gets the frame whatever its `ttl_s` says.
    if (room.online.contains(*to)) return tell(room, *to, deliver);
    // So a `ttl_s` of 0 means now or not at all.
    if (expires_at <= now()) return peer.say(error_frame("absent", id));
    if (!keep(room, *to, {deliver, *id, expires_at, true})) return peer.say(error_frame("full", id));
    peer.say({{"op", "queued"}, {"id", *id}});
    // Recorded only for a frame that was queued, and only for a device, as the owner has no push
    // token. At 1024 entries the oldest makes way.
    if (const json* push = field(frame, "push"); push && device != room.devices.end()) {
      if (pushes.size() >= kMostPushes) pushes.erase(pushes.begin());
      pushes.push_back({{"device_id", *to},
                        {"push_token", device->second.push_token},
                        {"env", device->second.env},
                        {"push", *push},
                        {"id", *id},
                        {"at", now()}});
    }
  }

  void owner_op(Room& room, const std::string& op, const json& frame, Peer& peer) {
    auto device_id = text_of(frame, "device_id");
    if (!device_id || device_id->empty()) return peer.say(error_frame("bad_frame"));
    if (op == "remove_device") {
      if (!room.devices.contains(*device_id)) return peer.say(error_frame("no_such_device"));
      // The device must still be listed here, since `left` looks it up to tell the owner when it
      // was last seen and, if it was watching, that it went away.
      part(room, *device_id, 4403);
      room.devices.erase(*device_id);
      room.kept.erase(*device_id);
      return peer.say({{"op", "removed"}, {"device_id", *device_id}});
    }
    auto token_hash = text_of(frame, "token_hash");
    // A device called "mac" would share the owner's place in `online` and in `kept`.
    if (!token_hash || *device_id == kOwner) return peer.say(error_frame("bad_frame"));
    // A device already listed may be added again in a full room, as that makes no new entry.
    if (!room.devices.contains(*device_id) && room.devices.size() >= kMostDevices) return peer.say(error_frame("full"));
    // Adding a listed device again changes its hash, push token and kind. Its open socket stays,
    // as the hash is compared only at a hello.
    auto& device = room.devices[*device_id];
    device.token_hash = *token_hash;
    device.push_token = text_of(frame, "push_token") ? json(*text_of(frame, "push_token")) : json(nullptr);
    device.kind = text_of(frame, "kind").value_or("phone");
    peer.say({{"op", "added"}, {"device_id", *device_id}});
  }

  void device_op(Room& room, const std::string& who, const std::string& op, const json& frame, Peer& peer) {
    // The entry exists: a removed device's socket is closing by then, and its reader passes no
    // more frames on.
    auto& device = room.devices[who];
    if (op == "push_token") {
      device.push_token = text_of(frame, "token") ? json(*text_of(frame, "token")) : json(nullptr);
      device.env = text_of(frame, "env").value_or("");
    } else if (op == "wake") {
      bool here = room.online.contains(kOwner);
      if (!here) ++room.wakes;
      // "waking" is the opposite of "here": an owner who is present has nothing to be woken for,
      // and the request isn't counted.
      peer.say({{"op", "host"}, {"here", here}, {"waking", !here}});
    } else if (op == "watch") {
      const json* on = field(frame, "on");
      if (!on || !on->is_boolean()) return peer.say(error_frame("bad_frame"));
      device.watching = on->get<bool>();
    } else if (op == "ping") {
      seen(room, who, device);
    } else if (op == "goodbye") {
      if (device.watching) away(room, who, text_of(frame, "reason").value_or(""));
      // Cleared so that the socket's end, soon after, doesn't tell a second away with the reason
      // "gone".
      device.watching = false;
    }
  }

  void heard(const std::string& room_id, const std::string& who, std::string_view text, Peer& peer) {
    auto found = rooms.find(room_id);
    // The room may have been forgotten while the socket was still open.
    if (found == rooms.end()) return;
    auto& room = found->second;
    auto frame = object_of(text);
    auto op = text_of(frame, "op");
    // Covers text that isn't a JSON object, and binary messages, which arrive here as empty text.
    if (!op) return peer.say(error_frame("bad_frame"));
    bool owner = who == kOwner;
    if (*op == "send") return send(room, who, frame, peer);
    if (*op == "ack") {
      // Removes the frame from the sender's own queue only. An unknown or missing id gets no
      // reply.
      if (auto id = text_of(frame, "id"))
        std::erase_if(room.kept[who], [&](const Kept& kept) { return kept.id == *id; });
      return;
    }
    if (*op == "add_device" || *op == "remove_device") {
      if (!owner) return peer.say(error_frame("not_owner"));
      return owner_op(room, *op, frame, peer);
    }
    if (*op == "push_token" || *op == "wake" || *op == "watch" || *op == "ping" || *op == "goodbye") {
      if (owner) return peer.say(error_frame("not_device"));
      return device_op(room, who, *op, frame, peer);
    }
    peer.say(error_frame("unknown_op"));
  }

  // A socket's reader ended: the member leaves, unless it was replaced or parted already.
  void ended(const std::string& room_id, const std::string& who, const std::shared_ptr<Peer>& peer) {
    auto found = rooms.find(room_id);
    if (found == rooms.end()) return;
    auto it = found->second.online.find(who);
    // The peers are compared, not just the names: after a replacement the name is online again
    // with another socket, and its member has not left.
    if (it != found->second.online.end() && it->second == peer) left(found->second, who);
  }

  // --- HTTP ---

  std::optional<Answer> scripted(std::string_view path) {
    // Scripts are tried in the order they were added. One for "/v1/rooms" answers requests to
    // every room, socket handshakes included.
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (!path.starts_with(it->prefix)) continue;
      auto use = it->answer;
      if (--it->times <= 0) scripts.erase(it);
      return use;
    }
    return std::nullopt;
  }

  Answer open_room(const json& asked) {
    auto room = text_of(asked, "room");
    auto owner_hash = text_of(asked, "owner_hash");
    const json* wake = field(asked, "wake");
    if (!room || room->empty() || room->size() > 128 || !owner_hash || (wake && !wake->is_boolean()))
      return error(400, "bad_request");
    auto found = rooms.find(*room);
    // The same hash may open a room again: its devices and kept frames stay, and only `wake` is
    // set anew.
    if (found != rooms.end() && found->second.owner_hash != *owner_hash) return error(403, "owner");
    // The limit concerns new rooms, so one that exists can be opened again when the relay is full.
    if (found == rooms.end() && rooms.size() >= kMostRooms) return error(503, "full");
    auto& kept = rooms[*room];
    kept.owner_hash = *owner_hash;
    kept.wake = wake && wake->get<bool>();
    return {200, wire({{"room", *room}})};
  }

  Answer pair(Room& room, const json& asked) {
    const json* envelope = field(asked, "envelope");
    auto from = envelope ? text_of(*envelope, "from") : std::nullopt;
    auto id = envelope ? text_of(*envelope, "id") : std::nullopt;
    const json* ttl = envelope ? field(*envelope, "ttl_s") : nullptr;
    // The sender of this envelope isn't a member, so its "from" has to begin with "pairing:" and
    // can't be a member's name such as "mac".
    if (!from || !from->starts_with("pairing:") || !id || !ttl || !ttl->is_number_unsigned())
      return error(400, "bad_request");
    json deliver = {{"op", "deliver"}, {"envelope", *envelope}};
    if (room.online.contains(kOwner)) {
      tell(room, kOwner, deliver);
    } else {
      auto expires_at = now() + static_cast<std::int64_t>(std::min(ttl->get<std::uint64_t>(), kLongestTtl));
      // Kept until the owner acks it, as a member's envelope would be.
      if (!keep(room, kOwner, {deliver, *id, expires_at, true})) return error(503, "full");
    }
    return {200, "{}"};
  }

  Answer pair_answer(Room& room, const std::string& pairing) {
    auto found = room.pairings.find(pairing);
    // No reply yet, an unknown pairing and an expired reply all give 204, so the asker can simply
    // try again.
    if (found == room.pairings.end() || found->second.expires_at <= now()) return {204, ""};
    Answer said{200, wire({{"envelope", found->second.frame}})};
    // A reply is handed out once. The answer is built first, as it reads the entry erased here.
    room.pairings.erase(found);
    return said;
  }

  Answer close_room(const std::string& room_id, const json& asked) {
    auto& room = rooms[room_id];
    auto secret = text_of(asked, "secret");
    if (!secret || sha256_hex(*secret) != room.owner_hash) return error(403, "owner");
    while (!room.online.empty()) part(room, room.online.begin()->first, 4410);
    // The room goes last, because each parting above still tells the remaining members through it.
    rooms.erase(room_id);
    return {200, "{}"};
  }

  Answer service(bhttp::verb method, const std::vector<std::string>& at, const std::string& body) {
    if (at.size() < 2 || at[0] != "v1" || at[1] != "rooms") return error(404, "not_found");
    // A body that can't be read becomes null, and the handlers find their fields missing and
    // refuse it themselves.
    auto asked = object_of(body);
    if (at.size() == 2) return method == bhttp::verb::post ? open_room(asked) : error(405, "method");
    auto found = rooms.find(at[2]);
    if (found == rooms.end()) return error(404, "no_such_room");
    auto& room = found->second;
    if (at.size() == 4 && at[3] == "pair" && method == bhttp::verb::post) return pair(room, asked);
    if (at.size() == 5 && at[3] == "pair" && method == bhttp::verb::get) return pair_answer(room, at[4]);
    if (at.size() == 4 && at[3] == "close" && method == bhttp::verb::post) return close_room(at[2], asked);
    // The path is right but the request asked for no upgrade; real handshakes turn off in `talk`
    // before they get here.
    if (at.size() == 4 && at[3] == "socket") return error(426, "upgrade_required");
    return error(404, "not_found");
  }

  json rooms_view() {
    json out = json::object();
    for (auto& [id, room] : rooms) {
      json devices = json::object();
      for (const auto& [device_id, device] : room.devices)
        devices[device_id] = {
            {"kind", device.kind}, {"token_hash", device.token_hash}, {"push_token", device.push_token},
            {"env", device.env},   {"last_seen", device.last_seen},   {"watching", device.watching}};
      json online = json::object();
      for (const auto& [who, peer] : room.online) online[who] = {{"pings", peer->pings}};
      json kept = json::object();
      for (auto& [who, queue] : room.kept) {
        // Expired frames are dropped before they are listed, so looking at the rooms also tidies
        // their queues.
        expire(queue);
        // The first frame makes the list, so a member with an empty queue doesn't appear under
        // "kept".
        for (const auto& frame : queue) kept[who].push_back(frame.frame);
      }
      json pairings = json::array();
      for (const auto& [pairing, reply] : room.pairings) pairings.push_back(pairing);
      out[id] = {{"owner_hash", room.owner_hash},
                 {"wake", room.wake},
                 {"wakes", room.wakes},
                 {"devices", devices},
                 {"online", online},
                 {"kept", kept},
                 {"pairings", pairings}};
    }
    return {{"rooms", out}};
  }

  // One of the codes a test may close a socket with, or none.
  static std::optional<std::uint16_t> close_code(const json* code) {
    // Compared at 64 bits before it is narrowed: 69937 would become 4401 in 16 bits, but isn't in
    // the list.
    if (!code || !code->is_number_unsigned() ||
        std::ranges::find(kCloseCodes, code->get<std::uint64_t>()) == std::end(kCloseCodes))
      return std::nullopt;
    return static_cast<std::uint16_t>(code->get<std::uint64_t>());
  }

  Answer control(bhttp::verb method, const std::vector<std::string>& at, const std::string& body) {
    auto asked = object_of(body);
    // A longer path such as "/control/rooms/x" leaves this empty and ends as 404.
    auto what = at.size() == 2 ? at[1] : "";
    if (method == bhttp::verb::get && what == "rooms") return {200, wire(rooms_view())};
    if (method == bhttp::verb::get && what == "pushes") return {200, wire({{"pushes", pushes}})};
    if (method != bhttp::verb::post) return error(404, "not_found");
    if (what == "close") {
      auto room = rooms.find(text_of(asked, "room").value_or(""));
      auto who = text_of(asked, "who").value_or("");
      auto code = close_code(field(asked, "code"));
      // The code is judged before the member is looked up, so a bad code gives 400 even for a
      // member who isn't there.
      if (!code) return error(400, "bad_code");
      if (room == rooms.end() || !room->second.online.contains(who)) return error(404, "no_such_member");
      part(room->second, who, *code);
      return {200, "{}"};
    }
    if (what == "clock") {
      const json* by = field(asked, "advance_s");
      if (!by || !by->is_number_integer()) return error(400, "bad_request");
      // Moves add up, so two of 3600 put the clock two hours on; a negative one takes it back.
      offset += by->get<std::int64_t>();
      return {200, "{}"};
    }
    if (what == "answer") {
      auto prefix = text_of(asked, "prefix");
      const json* status = field(asked, "status");
      const json* times = field(asked, "times");
      if (!prefix || !status || !status->is_number_unsigned() || (times && !times->is_number_unsigned()))
        return error(400, "bad_request");
      // `times` is 1 when missing and at most 1000, which also makes the conversion to int fit.
      scripts.push_back({*prefix,
                         {static_cast<unsigned>(status->get<std::uint64_t>()), text_of(asked, "body").value_or(""),
                          text_of(asked, "location")},
                         times ? static_cast<int>(std::min<std::uint64_t>(times->get<std::uint64_t>(), 1000)) : 1});
      return {200, "{}"};
    }
    if (what == "before_ready") {
      auto room = rooms.find(text_of(asked, "room").value_or(""));
      const json* frames = field(asked, "frames");
      const json* close = field(asked, "close");
      if (room == rooms.end() || !frames || !frames->is_array()) return error(400, "bad_request");
      // Everything is checked before anything is stored, so a refused request leaves the room as
      // it was.
      if (close && !close_code(close)) return error(400, "bad_code");
      // Added behind frames that still wait for the next hello; they don't replace them.
      for (const auto& frame : *frames) room->second.before_ready.push_back(frame);
      if (close) room->second.close_before_ready = close_code(close);
      return {200, "{}"};
    }
    if (what == "flood") {
      auto room = rooms.find(text_of(asked, "room").value_or(""));
      const json* frames = field(asked, "frames");
      const json* bytes = field(asked, "bytes");
      if (room == rooms.end() || !frames || !frames->is_number_unsigned() || !bytes || !bytes->is_number_unsigned() ||
          bytes->get<std::uint64_t>() > kMostFrame)
        return error(400, "bad_request");
      // One flood waits per room: a second request before the next hello replaces the first.
      room->second.flood_frames = frames->get<std::size_t>();
      room->second.flood_bytes = bytes->get<std::size_t>();
      return {200, "{}"};
    }
    if (what == "error") {
      auto room = rooms.find(text_of(asked, "room").value_or(""));
      auto who = text_of(asked, "who").value_or("");
      const json* bytes = field(asked, "bytes");
      // At most 134,217,728 letters; the frame around them comes on top.
      if (!bytes || !bytes->is_number_unsigned() || bytes->get<std::uint64_t>() > kMostErrorText)
        return error(400, "bad_request");
      if (room == rooms.end() || !room->second.online.contains(who)) return error(404, "no_such_member");
      // Written out by hand: a text this long takes the JSON writer seconds.
      std::string frame = R"({"op":"error",)";
      // The id goes through the JSON writer because it may hold quotes that need escaping; the run
      // of "e" needs none.
      if (auto id = text_of(asked, "id")) frame += R"("id":)" + wire(*id) + ",";
      frame += R"("error":")" + std::string(bytes->get<std::size_t>(), 'e') + R"("})";
      room->second.online[who]->say_text(std::move(frame));
      return {200, "{}"};
    }
    if (what == "forget") {
      auto room = rooms.find(text_of(asked, "room").value_or(""));
      if (room == rooms.end()) return error(404, "no_such_room");
      // As a relay that restarted: its sockets drop, and the room is unknown.
      for (auto& [who, peer] : room->second.online) peer->close(1001);
      // With the room gone, the closing sockets' readers find nothing to report, so nobody is told
      // of a departure and no away is made.
      rooms.erase(room);
      return {200, "{}"};
    }
    return error(404, "not_found");
  }

  Answer respond(bhttp::verb method, std::string_view path, const std::vector<std::string>& at,
                 const std::string& body) {
    // Control paths come before the scripts, so a script with an empty prefix can't shut the tests
    // out.
    if (!at.empty() && at[0] == "control") return control(method, at, body);
    if (auto use = scripted(path)) return *use;
    return service(method, at, body);
  }

  // Why a socket's handshake is refused, or none to take it.
  std::optional<Answer> refusal(std::string_view path, const std::vector<std::string>& at) {
    // A script may refuse a handshake as well, and doing so uses up one of its times.
    if (auto use = scripted(path)) return use;
    if (at.size() != 4 || at[0] != "v1" || at[1] != "rooms" || at[3] != "socket") return error(404, "not_found");
    if (!rooms.contains(at[2])) return error(404, "no_such_room");
    return std::nullopt;
  }

  // --- connections ---

  template <class Stream>
  static asio::awaitable<bool> write(Stream& stream, unsigned version, const Answer& said, bool keep_alive) {
    bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(said.status), version};
    // An answer without a body, such as the 204 for a pairing, gets no content type.
    if (!said.body.empty()) response.set(bhttp::field::content_type, "application/json");
    if (said.location) response.set(bhttp::field::location, *said.location);
    response.keep_alive(keep_alive);
    response.body() = said.body;
    response.prepare_payload();
    auto [ec, n] = co_await bhttp::async_write(stream, response, kTuple);
    co_return !ec;
  }

  template <class Ws>
  static asio::awaitable<void> write_all(std::shared_ptr<Ws> ws, std::shared_ptr<Peer> peer) {
    // The one place that writes messages to this socket, since a WebSocket stream takes one write
    // at a time. Each round sends the flood, then the queue, then the close if one was asked for,
    // and sleeps when nothing is left.
    for (;;) {
      for (; peer->flood_left > 0; --peer->flood_left) {
        ws->text(true);
        auto [ec, n] = co_await ws->async_write(asio::buffer(*peer->flood_frame), kTuple);
        if (ec) co_return;
      }
      while (!peer->outbox.empty()) {
        // Moved out before the wait below: the buffer must last until the write is done, and
        // `say_text` may clear the queue in the meantime.
        auto text = std::move(peer->outbox.front());
        peer->outbox.pop_front();
        ws->text(true);
        auto [ec, n] = co_await ws->async_write(asio::buffer(text), kTuple);
        if (ec) co_return;
      }
      // Reached only with an empty queue, which is how frames said before a close still arrive.
      if (peer->closing) {
        co_await ws->async_close(websocket::close_reason(*peer->closing), kTuple);
        co_return;
      }
      if (peer->gone) co_return;
      // Nothing else runs between the tests above and this wait, so a frame can't be queued
      // unnoticed in between; one queued later cancels the wait.
      peer->wake.expires_at(asio::steady_timer::time_point::max());
      co_await peer->wake.async_wait(kTuple);
    }
  }

  template <class Stream>
  asio::awaitable<void> member(Stream stream, bhttp::request<bhttp::string_body> request, std::string room_id) {
    // Shared by this reader and the writer, so the stream lasts until both have ended.
    auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
    // Takes off the idle limit set in `talk`; from here the WebSocket's own timeouts watch the
    // connection.
    beast::get_lowest_layer(*ws).expires_never();
    ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws->read_message_max(kMostFrame);
    auto peer = std::make_shared<Peer>(ws->get_executor());
    // Pings are handled inside the reads below, and this coroutine holds `peer` while it reads, so
    // a plain pointer is enough.
    ws->control_callback([peer = peer.get()](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++peer->pings;
    });
    if (auto [ec] = co_await ws->async_accept(request, kTuple); ec) co_return;
    // Started after the handshake was accepted, as no message can be sent before it.
    asio::co_spawn(ws->get_executor(), write_all(ws, peer), asio::detached);
    std::optional<std::string> who;
    for (;;) {
      beast::flat_buffer buffer;
      auto [ec, n] = co_await ws->async_read(buffer, kTuple);
      if (ec) break;
      // Once a close code is set, what the member still sends is read and dropped until the socket
      // ends.
      if (peer->closing) continue;
      // Binary messages count as empty text, which a hello refuses and `heard` answers with
      // "bad_frame".
      auto text = ws->got_text() ? beast::buffers_to_string(buffer.data()) : std::string();
      if (!who)
        who = hello(room_id, text, peer);
      else
        heard(room_id, *who, text, *peer);
    }
    // The writer may be asleep: the mark and the cancel together let it end and give up its share
    // of the stream.
    peer->gone = true;
    peer->wake.cancel();
    if (who) ended(room_id, *who, peer);
  }

  template <class Stream>
  asio::awaitable<void> talk(Stream stream) {
    // Outlives the single request, because a read may already have taken in the beginning of the
    // next one.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser reads one message, so each request gets a new one with the limits set again.
      bhttp::request_parser<bhttp::string_body> parser;
      parser.header_limit(kMostHeader);
      parser.body_limit(kMostBody);
      // Renewed for each request, so the minute counts from the last answer and not from the start
      // of the connection.
      beast::get_lowest_layer(stream).expires_after(kIdle);
      if (auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, kTuple); ec) co_return;
      auto request = parser.release();
      std::string target(request.target());
      auto path = target.substr(0, target.find('?'));
      auto at = pieces(path);
      if (websocket::is_upgrade(request)) {
        // A refusal is an ordinary HTTP answer, after which the connection is closed.
        if (auto refused = refusal(path, at)) {
          co_await write(stream, request.version(), *refused, false);
          co_return;
        }
        // `refusal` has made sure that `at` has four pieces and that the room exists. The stream
        // is moved away, so nothing may follow but the return.
        co_await member(std::move(stream), std::move(request), at[2]);
        co_return;
      }
      auto said = respond(request.method(), path, at, request.body());
      if (!co_await write(stream, request.version(), said, request.keep_alive()) || !request.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> connection(tcp::socket socket) {
    beast::tcp_stream tcp(std::move(socket));
    if (!server.tls) co_return co_await talk(std::move(tcp));
    ssl::stream<beast::tcp_stream> tls(std::move(tcp), *server.tls);
    // Limits the TLS handshake too, so a client that connects and stays silent is let go after a
    // minute.
    tls.next_layer().expires_after(kIdle);
    if (auto [ec] = co_await tls.async_handshake(ssl::stream_base::server, kTuple); ec) co_return;
    co_await talk(std::move(tls));
  }

  asio::awaitable<void> accept_all() {
    for (;;) {
      auto [ec, socket] = co_await server.acceptor.async_accept(kTuple);
      // Accepting was cancelled, so the loop ends; other errors concern a single connection and
      // are passed over.
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) continue;
      socket.set_option(tcp::no_delay(true), ec);  // a member's small frames go at once, as a relay's do
      asio::co_spawn(server.io, connection(std::move(socket)), asio::detached);
    }
  }
};

Standin::Standin(std::shared_ptr<State> state) : state_(std::move(state)) {}

Standin::~Standin() {
  // Makes `io.run` return on the serving thread, which is then joined before the state it works on
  // can be destroyed.
  state_->server.io.stop();
  if (state_->serving.joinable()) state_->serving.join();
}

std::expected<std::unique_ptr<Standin>, std::string> Standin::start(const Options& options) {
  auto state = std::make_shared<State>();
  state->options = options;
  if (auto opened = state->server.open(options.tls, options.port); !opened) return std::unexpected(opened.error());
  // The coroutines hold the state by address: it outlives them, as its context holds them.
  asio::co_spawn(state->server.io, state->accept_all(), asio::detached);
  return std::unique_ptr<Standin>(new Standin(std::move(state)));
}

std::string Standin::url() const { return state_->server.url(); }

std::string Standin::certificate_pem() const { return state_->server.certificate_pem(); }

void Standin::serve_in_background() {
  // The plain pointer is enough, as the destructor joins this thread while it still holds the
  // state.
  state_->serving = std::thread([state = state_.get()] { state->server.io.run(); });
}

// Blocks the caller, whose thread then becomes the one that everything runs on.
void Standin::run() { state_->server.io.run(); }

}  // namespace services::relay
