// A connected Unix stream socket read line by line through an 8192-byte
// buffer: the one transport of the socket client and the event stream.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace panex::socket {

class LineSocket {
 public:
  // What went wrong: the errno, or 0 for a line that isn't UTF-8.
  struct Fault {
    int error;
    bool timed_out() const;
    std::string text() const;
  };

  // Connects; `send_limit` bounds the connect and every write.
  static std::expected<LineSocket, Fault> connect(const std::filesystem::path& path,
                                                  std::chrono::milliseconds send_limit);

  LineSocket(LineSocket&& other) noexcept;
  LineSocket& operator=(LineSocket&& other) noexcept;
  LineSocket(const LineSocket&) = delete;
  ~LineSocket();

  // Bounds every later read; none waits as long as the system lets it.
  std::expected<void, Fault> set_read_limit(std::optional<std::chrono::milliseconds> limit);
  std::expected<void, Fault> write_line(std::string_view text);
  // The next line with its line feed, or what came before the end (empty
  // at the end). A read that times out keeps what it had for the next call.
  std::expected<std::string, Fault> read_line();

 private:
  explicit LineSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string buffer_;  // read but not yet returned
  size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
};

}  // namespace panex::socket
