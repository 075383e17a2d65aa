/*
 * Writes steps and replies as JSON, with null for an optional that holds nothing, and shortens a
 * text to one line of at most 200 characters.
 */
#include "session/session.h"

#include "text/text.h"

namespace session {

void to_json(nlohmann::json& out, const Step& step) {
  out = {{"count", step.count}, {"doing", step.doing}, {"what", step.what ? nlohmann::json(*step.what) : nullptr}};
}

void to_json(nlohmann::json& out, const Reply& reply) {
  out = {{"choices", reply.choices ? nlohmann::json(*reply.choices) : nullptr},
         {"from", reply.from},
         {"question", reply.question}};
}

std::optional<Summary> Sessions::summary(const panex::Flocket&, std::string_view, std::string_view,
                                         const std::optional<std::string>&) {
  return std::nullopt;
}

void Sessions::retain_panes(const std::vector<std::pair<panex::Origin, std::string>>&) {}

// Takes the first line that isn't blank and joins its words with single spaces; none when every
// line is blank.
std::optional<std::string> asked_line(std::string_view text) {
  namespace t = text;
  for (std::string_view line : t::lines(text)) {
    if (t::is_blank(line)) continue;
    std::string joined;
    std::string_view rest = t::trim(line);
    // `rest` starts with a non-space at each pass, so every pass takes at least one character and
    // the loop ends.
    while (!rest.empty()) {
      std::size_t end = 0;
      while (end < rest.size()) {
        auto c = t::first(rest.substr(end));
        if (t::is_space(c->value)) break;
        end += c->size;
      }
      if (!joined.empty()) joined += ' ';
      joined += rest.substr(0, end);
      rest = t::trim_start(rest.substr(end));
    }
    if (t::chars(joined) <= 200) return joined;
    // 199 characters and the ellipsis keep within the 200.
    return std::string(t::trim_end(t::first_chars(joined, 199))) + "\u2026";
  }
  return std::nullopt;
}

}  // namespace session
