// The transfer stand-in: a loopback stand-in of the maker's transfer
// service, HTTPS (or plain HTTP) on 127.0.0.1, one thread per connection.
// It keeps transfers and change-set objects in memory and serves their
// part addresses:
//   POST   /v1/cloud/transfers, /v1/cloud/host/transfers   upload slots (new, or fresh for "transfer_id")
//   GET    {transfers}/{id}                                 download slots
//   DELETE {transfers}/{id}
//   POST   /v1/cloud/changes                                an object's upload slots ("object_id")
//   POST   /v1/cloud/changes/{id}/done
//   DELETE /v1/cloud/changes/slot/{slot}, /v1/cloud/host/changes/{id}
//   GET    /v1/cloud/host/changes/{id}                      an object's download slots
//   PUT    /parts/{id}/{n}?key=..., GET /parts/{id}/{n}     the parts
//   PUT    /sink                                            reads a body of any size and keeps nothing
// Requests to /v1/ without the credential (when one is set) get 401;
// /v1/cloud/host/ takes the host credential instead when one is set.
// Tests change its answers through the knobs below; every knob is used up
// by the requests it names.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace services::transfer {

struct Options {
  bool tls = true;
  std::uint16_t port = 0;                      // 0: any free port
  std::optional<std::string> credential;       // the Authorization value /v1/ needs
  std::optional<std::string> host_credential;  // when set, /v1/cloud/host/ needs it instead
  std::uint64_t part_size = 8 * 1024 * 1024;
  bool keep = true;  // false: parts are read and dropped (benchmarks)
};

struct Seen {
  std::string method;
  std::string path;
  std::string authorization;
  std::string body;
};

class Standin {
 public:
  static std::expected<std::unique_ptr<Standin>, std::string> start(const Options& options);
  // Stops accepting, lets every waiting part go and waits for the threads.
  ~Standin();

  std::string url() const;              // https://127.0.0.1:<port> (or http://)
  std::string certificate_pem() const;  // empty for plain HTTP
  // Serves on a thread of its own until the value goes.
  void serve_in_background();
  // Serves on the caller's thread until the process ends.
  void run();

  // The next `times` uploads of part `n` (any transfer) answer `status`.
  void fail_part(std::uint64_t n, int times, unsigned status);
  // The next `times` requests whose path begins with `prefix` answer
  // `status` with `body`.
  void answer(const std::string& prefix, unsigned status, const std::string& body, int times = 1);
  // The next download of part `n` serves `by` bytes fewer (negative) or
  // more (positive) than it holds.
  void reshape_part(std::uint64_t n, long by);
  // The next download of part `n` is read and left unanswered: the
  // connection closes, as a server ends an idle kept one.
  void close_part(std::uint64_t n);
  // The next download slots announce `size` for the file and its last part.
  void announce(std::uint64_t size);
  // Uploads of part `n` wait, their body unread, until `release`.
  void stall_part(std::uint64_t n);
  void release();

  // A transfer's or object's stored bytes, parts joined; none when unknown.
  std::optional<std::string> stored(const std::string& id) const;
  // Changes one stored byte (counted over the joined parts).
  void tamper(const std::string& id, std::uint64_t at);
  bool exists(const std::string& id) const;
  // The newest finished object of each slot, as its download slots with
  // its "slot" and "kind" added.
  std::vector<nlohmann::json> objects() const;
  std::vector<Seen> seen() const;
  // How many connections it has taken.
  std::uint64_t connections() const;

 private:
  struct State;
  explicit Standin(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace services::transfer
