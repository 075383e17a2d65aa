/*
 * Answers questions about a decoded cloud reply and supplies the lenient readers used while one is
 * decoded. The CloudReading functions are handed to the record descriptions, so they run first;
 * the CloudStatus and CloudTransfer methods then work on the finished value. Lookups return
 * copies, and nothing is kept between calls.
 */
#include "vornkit/cloud_kit/cloud_status.h"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace VornKit {

// The default for asksCode reads this->kind because the parameter of that name has already been
// moved from. That works only while kind is declared before asksCode, since members are
// initialized in declaration order.
CloudSignIn::CloudSignIn(std::string job, std::string kind, State state, std::optional<std::string> url,
                         std::optional<std::string> code, std::optional<bool> asksCode,
                         std::optional<std::int64_t> expiresAt, std::optional<std::string> reason,
                         std::optional<std::string> message)
    : job(std::move(job)),
      kind(std::move(kind)),
      state(state),
      url(std::move(url)),
      code(std::move(code)),
      asksCode(asksCode.value_or(this->kind == "claude")),
      expiresAt(expiresAt),
      reason(std::move(reason)),
      message(std::move(message)) {}

double CloudTransfer::fraction() const {
  // With no known total the share can't be divided, so it stays 0 until the phase is done.
  if (totalBytes < 1) return phase == Phase::done ? 1.0 : 0.0;
  double share = static_cast<double>(doneBytes) / static_cast<double>(totalBytes);
  // 50 of 200 bytes gives 0.25; a count that runs past the total, such as 250 of 200, is held at
  // 1.
  return std::clamp(share, 0.0, 1.0);
}

std::vector<CloudTransfer> CloudStatus::going() const {
  std::vector<CloudTransfer> out;
  for (const auto& transfer : transfers)
    if (!transfer.finished()) out.push_back(transfer);
  return out;
}

bool CloudStatus::signedIn(const std::string& kind) const {
  auto agent = agents.find(kind);
  return agent != agents.end() && agent->second.signedIn;
}

std::optional<CloudSignIn> CloudStatus::signingIn(const std::string& kind) const {
  if (signIn && signIn->kind == kind && !signIn->finished()) return signIn;
  return std::nullopt;
}

namespace {

// The path with the home folder written "~", as the Mac's folders are
// written in a project's origin.
std::string shortened(const std::string& path, std::string home) {
  while (home.size() > 1 && home.ends_with('/')) home.pop_back();
  if (home.empty() || home == "/") return path;
  if (path == home) return "~";
  // The slash test keeps "/Users/me2" from matching the home "/Users/me", while "/Users/me/code"
  // becomes "~/code". The index is in range because an equal path has already returned.
  if (path.starts_with(home) && path[home.size()] == '/') return "~" + path.substr(home.size());
  return path;
}

}  // namespace

std::optional<CloudProject> CloudStatus::project(const std::string& folder, const std::string& home) const {
  auto tilde = shortened(folder, home);
  for (const auto& project : projects)
    if (project.origin && (project.origin->path == tilde || project.origin->path == folder)) return project;
  return std::nullopt;
}

namespace CloudReading {

// An unknown word gives unreachable, which usable() counts as not usable.
CloudStatus::Machine machine(const std::string& word) {
  return json::from_word<CloudStatus::Machine>(word).value_or(CloudStatus::Machine::unreachable);
}

CloudSignIn::State signInState(const std::string& word) {
  return json::from_word<CloudSignIn::State>(word).value_or(CloudSignIn::State::failed);
}

// An unknown phase becomes failed, so the transfer counts as finished and going() leaves it out.
CloudTransfer::Phase phase(const std::string& word) {
  return json::from_word<CloudTransfer::Phase>(word).value_or(CloudTransfer::Phase::failed);
}

std::optional<std::string> webAddress(const std::string& text) {
  if (!boost::urls::parse_absolute_uri(text)) return std::nullopt;
  return text;
}

std::optional<std::string> signInReason(const nlohmann::json& value) {
  return value.is_object() ? problemCode(value) : std::nullopt;
}

}  // namespace CloudReading

}  // namespace VornKit
