// The requests vorn-phone's page takes, decoded from bytes a browser (or
// anything else on this machine) sent: the head of one HTTP/1.1 request
// and the form body of a post. Every bound is checked here; a request
// outside them gets the status to refuse it with.
//
//   auto head = decodeHead(bytes);          // bytes up to the blank line
//   if (!head) reply(head.error());          // 400, 413, 431, 501 …
//   auto fields = decodeForm(body);          // none for a malformed form
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace VornPhone {

struct RequestHead {
  std::string method;
  std::string path;  // the target without its query
  std::optional<std::string> host;
  std::size_t contentLength = 0;
};

inline constexpr std::size_t mostHeadBytes = 8192;
inline constexpr std::size_t mostHeaders = 32;
inline constexpr std::size_t mostBodyBytes = 8192;
inline constexpr std::size_t mostFormFields = 8;

// The head without its closing blank line; else the status that refuses it.
std::expected<RequestHead, int> decodeHead(std::string_view head);

// application/x-www-form-urlencoded: names and values percent-decoded,
// '+' for a space; none for a bad escape, a repeated name, or too many.
std::optional<std::map<std::string, std::string>> decodeForm(std::string_view body);

// Whether a Host header names this machine's loopback at `port` (so a
// page whose name was rebound to 127.0.0.1 is refused).
bool loopbackHost(std::string_view host, unsigned port);

}  // namespace VornPhone
