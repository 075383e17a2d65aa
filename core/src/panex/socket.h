// The pane server's Unix socket: one short exchange per operation (connect,
// one request line, one reply line, close), bounded by a time limit so a
// hung server can't hold the caller. A kept client (`Client::kept`) sends
// its exchanges over one connection that it opens again when it breaks,
// for a caller that asks every second: the server takes any number of
// requests on a connection. Such a caller most often lists what it listed a
// second before: a kept client decodes a listing only when its reply
// differs from the last one.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panex/error.h"
#include "panex/records.h"

namespace panex::socket {

template <class T>
using Result = std::expected<T, Error>;

// The reply rule of every socket operation (and of the command line).
template <class T>
Result<T> decode(std::string_view reply) {
  return decode_reply<T>(reply);
}

// The request line: {"id","method","params"} as compact JSON, keys in byte
// order, no line feed.
std::string request_line(std::string_view id, std::string_view method, const nlohmann::json& params);

class LineSocket;

class Client {
 public:
  explicit Client(std::filesystem::path path, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Keeps its connection between exchanges; for one thread at a time. A
  // copy keeps a connection of its own.
  static Client kept(std::filesystem::path path, std::chrono::milliseconds limit = std::chrono::seconds(30));
  Client(const Client& other);
  Client& operator=(const Client& other);
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  const std::filesystem::path& path() const { return path_; }

  // One exchange; gives the reply's result as it came.
  Result<nlohmann::json> call(std::string_view id, std::string_view method, const nlohmann::json& params) const;

  Result<std::vector<ListedPane>> list_panes() const;
  Result<std::vector<Agent>> list_agents() const;
  Result<std::string> read_visible(const std::string& target, bool ansi = false) const;
  Result<std::string> read_pane_visible(const std::string& pane_id, bool ansi) const;
  Result<std::vector<ForegroundProcess>> foreground_processes(const std::string& pane_id) const;
  Result<void> report_agent(const std::string& pane_id, const std::string& agent, const std::string& state,
                            uint64_t seq) const;
  Result<void> release_agent(const std::string& pane_id, const std::string& agent, uint64_t seq) const;

 private:
  // Sends one request and gives the first reply line.
  Result<std::string> exchange(std::string_view id, std::string_view method, const nlohmann::json& params) const;
  // One exchange with the id "inbox:" and the method, read as an envelope of T.
  template <class T>
  Result<T> ask(std::string_view method, const nlohmann::json& params) const;
  // A listing's reply line and what it decoded to.
  template <class T>
  struct Listed {
    std::string line;
    T value;
  };
  // `ask` of a listing, decoded again only when its reply changed.
  template <class T>
  Result<T> list(std::string_view method, std::optional<Listed<T>>& last) const;

  std::filesystem::path path_;
  std::chrono::milliseconds limit_;  // for the whole exchange's waits
  bool keep_ = false;
  mutable std::unique_ptr<LineSocket> line_;  // the kept connection, when open
  // A kept client's last listings; a copy starts without them.
  mutable std::optional<Listed<PaneList>> panes_;
  mutable std::optional<Listed<AgentList>> agents_;
};

}  // namespace panex::socket
