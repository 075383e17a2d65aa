/*
 * Turns raw request bytes into checked values in two stages, the head first and the form body
 * second. decodeHead splits the request line, then takes the headers one by one; the contentLength
 * it gives tells the caller how many body bytes to hand to decodeForm. The small helpers decide
 * which characters names, values and escapes may hold. Nothing is kept between calls, so several
 * connection threads can decode at once.
 */
#include "phone_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace VornPhone {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts bytes 33 to 126 except the colon. An empty name fails, and so does "Host : x", whose
// name part ends in a space.
bool token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return c > 32 && c < 127 && c != ':'; });
}

// Bytes of 128 and above pass, so UTF-8 text gets through; a stray CR or LF does not.
bool printable(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return c == '\t' || (c >= 32 && c != 127); });
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      unsigned value = 0;
      // Both digits must lie inside the text: "%4" fails as 0 + 2 >= 2, while "%41" has size 3 and
      // gives 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      // from_chars stops at a non-hex character without an error, so "%4g" is caught by its end
      // pointer alone.
      if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::expected<RequestHead, int> decodeHead(std::string_view head) {
  if (head.size() > mostHeadBytes) return std::unexpected(431);
  auto lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);

  RequestHead out;
  auto space = line.find(' ');
  auto second = space == std::string_view::npos ? space : line.find(' ', space + 1);
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6. A further space would leave extra text before
  // the version and fail the comparison.
  if (second == std::string_view::npos || line.substr(second + 1) != "HTTP/1.1") return std::unexpected(400);
  out.method = std::string(line.substr(0, space));
  std::string_view target = line.substr(space + 1, second - space - 1);
  if (!token(out.method) || target.empty() || target.front() != '/' || !printable(target) ||
      target.find(' ') != std::string_view::npos)
    return std::unexpected(400);
  out.path = std::string(target.substr(0, target.find('?')));

  std::size_t count = 0;
  bool sawLength = false;
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (++count > mostHeaders) return std::unexpected(431);
    auto colon = field.find(':');
    if (colon == std::string_view::npos || !token(field.substr(0, colon))) return std::unexpected(400);
    std::string name = lower(field.substr(0, colon));
    std::string_view value = trimmed(field.substr(colon + 1));
    if (!printable(value)) return std::unexpected(400);
    if (name == "host") {
      if (out.host) return std::unexpected(400);
      out.host = std::string(value);
    } else if (name == "content-length") {
      std::size_t length = 0;
      auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      // The end pointer refuses "12x", and a number too big for size_t comes back as an error. A
      // second length is refused even if equal, so the body has one end.
      if (sawLength || value.empty() || error != std::errc() || at != value.data() + value.size())
        return std::unexpected(400);
      if (length > mostBodyBytes) return std::unexpected(413);
      out.contentLength = length;
      sawLength = true;
    } else if (name == "transfer-encoding") {
      return std::unexpected(501);  // bodies come with their length only
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> decodeForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  if (body.empty()) return fields;
  while (true) {
    auto end = body.find('&');
    std::string_view pair = body.substr(0, end);
    auto equals = pair.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its value.
    auto name = percentDecoded(pair.substr(0, equals));
    auto value = percentDecoded(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    // The count is tested before the insert: the eighth field is taken, the ninth refused. "a=1&"
    // fails too, since its last pair has an empty name.
    if (!name || !value || name->empty() || fields.size() == mostFormFields) return std::nullopt;
    if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    if (end == std::string_view::npos) return fields;
    body.remove_prefix(end + 1);
  }
}

bool loopbackHost(std::string_view host, unsigned port) {
  std::string wanted = ":" + std::to_string(port);
  if (!host.ends_with(wanted)) return false;
  std::string name = lower(host.substr(0, host.size() - wanted.size()));
  return name == "127.0.0.1" || name == "localhost";
}

}  // namespace VornPhone
