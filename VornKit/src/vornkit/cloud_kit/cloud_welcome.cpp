/*
 * Moves a person through the welcome's steps and turns that progress into JSON text and back. The
 * moves change only the value in memory; it outlasts the process only when save() writes encoded()
 * to a store, and load() reads it back through decoded(). Marking a step done is separate from
 * moving: noteSent() completes the projects step without changing the step shown.
 */
#include "vornkit/cloud_kit/cloud_welcome.h"

#include "vornshared/codable/reply_decode.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using Step = CloudWelcome::Step;

// ---- the steps ----

std::optional<Step> Step::fromRawValue(std::string_view raw) {
  // Searching by rawValue() keeps the words in one place; a new case must also be listed in
  // allCases() to be found here.
  for (Case step : allCases())
    if (Step(step).rawValue() == raw) return Step(step);
  return std::nullopt;
}

std::string_view Step::rawValue() const {
  switch (value_) {
    case projects:
      return "projects";
    case signIn:
      return "sign_in";
    case job:
      return "job";
  }
  return {};
}

std::optional<Step> Step::next() const {
  if (value_ == job) return std::nullopt;
  // Counts on the cases being declared in walk order without gaps: signIn is 1, so its next is 2,
  // job. The check above keeps the sum inside the enumeration.
  return Step(static_cast<Case>(value_ + 1));
}

std::optional<Step> Step::previous() const {
  if (value_ == projects) return std::nullopt;
  return Step(static_cast<Case>(value_ - 1));
}

std::string Step::title() const {
  switch (value_) {
    case projects:
      return VornShared::L("Bring your projects over");
    case signIn:
      return VornShared::L("Sign in to your AI");
    case job:
      return VornShared::L("Give Di duver a job");
  }
  return {};
}

// ---- the walk ----

void CloudWelcome::show(Step shown) {
  started = true;
  step = shown;
}

// From projects, two calls reach job and a third sets the outcome to finished, leaving job as the
// step shown. Steps passed this way are not added to done.
void CloudWelcome::forward() {
  started = true;
  if (auto next = step.next())
    step = *next;
  else
    outcome = Outcome::finished;
}

// On the first step this changes nothing, and an outcome already set stays.
void CloudWelcome::back() {
  if (auto previous = step.previous()) step = *previous;
}

void CloudWelcome::skip() {
  started = true;
  outcome = Outcome::skipped;
}

void CloudWelcome::finish() {
  started = true;
  outcome = Outcome::finished;
}

void CloudWelcome::noteSent(const std::string& path) {
  // A folder sent again keeps its first place in the list; the step is completed either way.
  if (std::find(sent.begin(), sent.end(), path) == sent.end()) sent.push_back(path);
  complete(Step::projects);
}

// ---- the stored form ----

constexpr auto json_enum(const CloudWelcome::Outcome*) {
  using O = CloudWelcome::Outcome;
  return json::words<O>({{"finished", O::finished}, {"skipped", O::skipped}});
}

std::expected<Step, std::string> json_decode(const nlohmann::json& value, const Step*) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a step"));
  auto step = Step::fromRawValue(value.get_ref<const std::string&>());
  if (!step) return std::unexpected(json::invalid_type(value, "a step"));
  return *step;
}

inline auto json_record(const CloudWelcome*) {
  using W = CloudWelcome;
  // The stored array becomes a set, so repeated steps collapse and their order in the text doesn't
  // matter.
  auto asSet = [](std::vector<Step> steps) { return std::set<Step>(steps.begin(), steps.end()); };
  return json::record("CloudWelcome", json::required("started", &W::started), json::required("step", &W::step),
                      json::required<std::vector<Step>>("done", &W::done, asSet), json::field("outcome", &W::outcome),
                      json::required("sent", &W::sent));
}

std::string CloudWelcome::encoded() const {
  // In the record's order, as a plain encoder writes it.
  nlohmann::ordered_json out{
      {"started", started}, {"step", std::string(step.rawValue())}, {"done", nlohmann::ordered_json::array()}};
  // The set is sorted by case value, so the steps are written in walk order, whatever order they
  // were completed in.
  for (Step each : done) out["done"].push_back(std::string(each.rawValue()));
  if (outcome) out["outcome"] = std::string(json::word(*outcome));
  out["sent"] = sent;
  // A folder path may hold bytes that aren't valid UTF-8. The replace handler writes a substitute
  // character for them, where the default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<CloudWelcome> CloudWelcome::decoded(std::string_view text) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  auto welcome = VornShared::decode<CloudWelcome>(value);
  if (!welcome) return std::nullopt;
  return std::move(*welcome);
}

// ---- keeping it ----

VornShared::UserDefaults*& CloudWelcome::store() {
  // Both statics are made on the first call. The pointer is returned by reference, so assigning to
  // store() changes what later callers get.
  static VornShared::UserDefaults standard = VornShared::UserDefaults::standard();
  static VornShared::UserDefaults* chosen = &standard;
  return chosen;
}

void CloudWelcome::save(VornShared::UserDefaults* to) const {
  if (!to) return;
  (void)to->set(key, encoded());
}

// No store, no stored value, a value that isn't a string and text that doesn't decode all give a
// fresh welcome, and nothing is written back.
CloudWelcome CloudWelcome::load(const VornShared::UserDefaults* from) {
  if (!from) return {};
  auto stored = from->object(key);
  if (!stored || !stored->is_string()) return {};
  return decoded(stored->get_ref<const std::string&>()).value_or(CloudWelcome{});
}

}  // namespace VornKit
