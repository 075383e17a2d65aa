// The relay stand-in: a loopback stand-in of the maker's relay, HTTPS (or
// plain HTTP) and WebSocket on 127.0.0.1, every connection served on the
// stand-in's one thread. It keeps rooms in memory:
//   POST /v1/rooms                   {room, owner_hash, wake}: opens (the same owner again: 200; another: 403 owner)
//   POST /v1/rooms/{room}/pair       {envelope}: a pairing request, handed to the owner
//   GET  /v1/rooms/{room}/pair/{id}  the owner's reply to "pairing:{id}" (200 {envelope}), or 204
//   POST /v1/rooms/{room}/close      {secret}: closes the room, its sockets with 4410
//   GET  /v1/rooms/{room}/socket     a member's socket (a room gone: 404 no_such_room)
// On a socket the first frame is `hello` ({who: "mac", secret} for the
// owner, {who: device id, token} for a device; else closed with 4401),
// answered by `ready`; a second socket of the same member replaces the
// first (4409). Then: `send` delivers an envelope to its `to`, or keeps it
// for an absent member up to its `ttl_s` (answering `queued`, recording a
// push when one is asked); a kept envelope is handed over at each join
// until its member acks it (`ack` {id}) or it expires; the owner's
// `add_device` and `remove_device` (the removed device closed with 4403)
// are answered by `added` and `removed`; a device's `push_token`, `wake`,
// `watch`, `ping` and `goodbye`. The owner hears `devices`, `seen` and
// `away` (a watching device said goodbye or went); a device hears `host`.
// Anything else gets an `error` frame.
//
// Under /control/, for tests:
//   GET  /control/rooms         every room with its members, devices and kept frames
//   GET  /control/pushes        the pushes recorded, oldest first
//   POST /control/close         {room, who, code}: closes a member's socket with 4401, 4403, 4409 or 4410
//   POST /control/clock         {advance_s}: moves the stand-in's clock on
//   POST /control/answer        {prefix, status, body, location, times}: the next requests
//                               whose path begins with prefix get this answer
//   POST /control/before_ready  {room, frames, close}: the next hello gets the frames, then `ready` or that close
//   POST /control/flood         {room, frames, bytes}: the next hello gets that many deliver frames of that
//                               size (1 MiB at most) before `ready`, made as they are written
//   POST /control/error         {room, who, bytes, id}: the member gets an `error` frame whose text has that
//                               many bytes (128 MiB at most), about envelope `id` when given
//   POST /control/forget        {room}: as a relay that restarted, the room goes (its sockets closed
//                               with 1001) and is unknown until it is opened again
// Every read is bounded in size, and every connection in idle time; a
// member that lets 1024 frames wait unread is closed with 1008.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace services::relay {

struct Options {
  bool tls = true;
  std::uint16_t port = 0;  // 0: any free port
  // The control stand-in told of every away the relay makes (plain HTTP on
  // 127.0.0.1, as "http://127.0.0.1:<port>"), so the cloud machine finds
  // the away's record there as at the maker's; empty: none is told.
  std::string control;
  std::string control_token;  // the person's credential for it
};

class Standin {
 public:
  static std::expected<std::unique_ptr<Standin>, std::string> start(const Options& options);
  // Stops serving and waits for its thread.
  ~Standin();

  std::string url() const;              // https://127.0.0.1:<port> (or http://)
  std::string certificate_pem() const;  // empty for plain HTTP
  // Serves on a thread of its own until the value goes.
  void serve_in_background();
  // Serves on the caller's thread until the process ends.
  void run();

 private:
  struct State;
  explicit Standin(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace services::relay
