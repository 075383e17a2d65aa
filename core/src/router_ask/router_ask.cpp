/*
 * Sends route, folder and suggestion requests to the AI service and hands each reply to its
 * reader. The outer calls load the settings, get the shared client or the reason there is none,
 * and pass it on with the time limit. The ask functions read no settings and use whichever service
 * they are given. A failure at any of these steps goes back to the caller as an Unanswered value.
 */
#include "router_ask/router_ask.h"

#include <chrono>
#include <memory>

#include "ai/ai.h"
#include "router_ask/replies.h"
#include "scrub/scrub.h"
#include "settings/settings.h"
#include "text/text.h"

namespace router {
namespace {

constexpr auto kLimit = std::chrono::seconds(4);
constexpr std::size_t kSuggestChars = 4000;

// The shared client, unless asking a model is `off`.
std::expected<std::shared_ptr<ai::Service>, ai::Unanswered> client_unless(bool off) {
  // Tested first, so the service address is not even looked up while asking is off.
  if (off) return std::unexpected(ai::Unanswered::Off);
  const auto url = ai::service_url();
  if (!url) return std::unexpected(ai::Unanswered::NoService);
  return ai::shared(*url);
}

// The last `count` characters of the text.
std::string_view last_chars(std::string_view text, std::size_t count) {
  // Drops whole characters from the front, so the cut can't fall inside a multi-byte one: "añb"
  // with a count of 2 leaves "ñb". A text that is short enough is returned unchanged.
  for (std::size_t n = text::chars(text); n > count; --n) text.remove_prefix(text::first(text)->size);
  return text;
}

}  // namespace

std::expected<std::vector<Candidate>, ai::Unanswered> SettingsRouter::route(
    std::string_view text, const std::vector<AgentView>& agents) const {
  auto client = client_unless(settings::Settings::load().never_send_to_model);
  if (!client) return std::unexpected(client.error());
  // The first star unwraps the expected, the second the shared pointer. The local client keeps its
  // share of the service until the blocking call returns.
  return ask_route(**client, text, agents, kLimit);
}

std::expected<FolderPick, ai::Unanswered> SettingsRouter::pick_folder(std::string_view text,
                                                                      const std::vector<Folder>& folders,
                                                                      const std::vector<AgentView>& agents) const {
  auto client = client_unless(settings::Settings::load().never_send_to_model);
  if (!client) return std::unexpected(client.error());
  return ask_folder(**client, text, folders, agents, kLimit);
}

std::expected<std::vector<std::string>, ai::Unanswered> suggest(std::string_view text) {
  const auto settings = settings::Settings::load();
  // Either setting gives the same Off, so the caller can't tell which one stopped the request.
  auto client = client_unless(settings.never_send_to_model || !settings.suggest_next_steps);
  if (!client) return std::unexpected(client.error());
  // Scrubbed before it is cut, so no secret is cut in two and half sent.
  const std::string scrubbed = scrub::text(text);
  // The view points into the scrubbed string, which has to live until the call returns.
  return ask_steps(**client, last_chars(scrubbed, kSuggestChars), kLimit);
}

std::expected<std::vector<Candidate>, ai::Unanswered> ask_route(ai::Service& service, std::string_view text,
                                                                const std::vector<AgentView>& agents,
                                                                ai::milliseconds limit) {
  nlohmann::json body = {{"text", scrub::text(text)}, {"agents", scrub::agents(agents)}};
  auto reply = service.call("/v1/route", body, limit);
  if (!reply) return std::unexpected(reply.error());
  // The service saw scrubbed agents, but the reader gets the list as it was passed in, so targets
  // are compared with the real names.
  return read_route(*reply, agents);
}

std::expected<FolderPick, ai::Unanswered> ask_folder(ai::Service& service, std::string_view text,
                                                     const std::vector<Folder>& folders,
                                                     const std::vector<AgentView>& agents, ai::milliseconds limit) {
  nlohmann::json body = {
      {"text", scrub::text(text)}, {"folders", scrub::folders(folders)}, {"agents", scrub::agents(agents)}};
  auto reply = service.call("/v1/folder", body, limit);
  if (!reply) return std::unexpected(reply.error());
  // The unscrubbed folders go to the reader, which needs them to give back a real path.
  return read_folder(*reply, folders);
}

std::expected<std::vector<std::string>, ai::Unanswered> ask_steps(ai::Service& service, std::string_view text,
                                                                  ai::milliseconds limit) {
  // Sends the text as it stands, unlike the two requests above. A new caller has to scrub it
  // first, as suggest does.
  auto reply = service.call("/v1/suggest", {{"text", text}}, limit);
  if (!reply) return std::unexpected(reply.error());
  return read_steps(*reply);
}

}  // namespace router
