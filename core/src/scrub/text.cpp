#include "text/text.h"
#include "scrub/internal/chars.h"
#include "scrub/internal/passes.h"
#include "scrub/scrub.h"

namespace scrub {

std::string text(std::string_view text) { return home_folders(tokens(private_keys(text))); }

std::size_t space_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead == ' ' || (lead >= '\t' && lead <= '\r') ? 1 : 0;
  auto c = text::first(text.substr(at));
  return text::is_space(c->value) ? c->size : 0;
}

std::string private_keys(std::string_view text) {
  constexpr std::string_view kOpen = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  constexpr std::string_view kEnd = "-----END ";
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(kOpen, pos);
    const std::size_t label_end = open == std::string_view::npos ? open : text.find(kDashes, open + kOpen.size());
    if (label_end == std::string_view::npos) break;
    std::string_view label = text.substr(open + kOpen.size(), label_end - open - kOpen.size());
    if (label.find("PRIVATE KEY") == std::string_view::npos) {
      // A certificate or a public key: copied, and scanning goes on inside it.
      out += text.substr(pos, open + kOpen.size() - pos);
      pos = open + kOpen.size();
      continue;
    }
    out += text.substr(pos, open - pos);
    out += "[redacted private key]";
    const std::size_t close = text.find(kEnd, label_end + kDashes.size());
    const std::size_t close_end = close == std::string_view::npos ? close : text.find(kDashes, close + kEnd.size());
    pos = close_end == std::string_view::npos ? text.size() : close_end + kDashes.size();
  }
  if (pos < text.size()) out += text.substr(pos);
  return out;
}

std::string home_folders(std::string_view text) {
  constexpr std::string_view kEnds = "/\"'`),:;>]}";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool boundary = i == 0 || !(is_name_char(text[i - 1]) || text[i - 1] == '~');
    const std::size_t lead = text.substr(i).starts_with("/Users/") ? 7 : text.substr(i).starts_with("/home/") ? 6 : 0;
    if (boundary && lead) {
      std::size_t end = i + lead;
      while (end < text.size() && kEnds.find(text[end]) == std::string_view::npos && !space_at(text, end)) ++end;
      std::string_view user = text.substr(i + lead, end - i - lead);
      if (!user.empty() && user != "Shared") {
        out += '~';
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace scrub
