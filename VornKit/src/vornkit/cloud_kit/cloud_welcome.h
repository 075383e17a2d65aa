// Where the person is in the walk after Di duver is ready: bring projects
// over, sign an AI agent in, give it a first job. The value holds the step
// shown, the steps done, how the walk ended and the folders already sent;
// it is kept as JSON text under "vorn.cloudWelcome" in the app's
// preferences, and a stored value that doesn't read gives a fresh welcome
// (the bad value stays until the next save replaces it). A plain value;
// the app model changes and saves it on the main queue.
//
//   auto welcome = CloudWelcome::load(&defaults);
//   welcome.forward();
//   welcome.save(&defaults);
#pragma once

#include "vornshared/runtime/user_defaults.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

struct CloudWelcome {
  static constexpr std::string_view key = "vorn.cloudWelcome";

  // A Swift enumeration with members: the cases are a nested enum that the
  // type converts to and from.
  class Step {
   public:
    enum Case { projects, signIn, job };

    constexpr Step(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static constexpr std::array<Case, 3> allCases() { return {projects, signIn, job}; }
    // "projects", "sign_in" or "job"; only these make a step.
    static std::optional<Step> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // 1, 2, 3 in the walk's order.
    int number() const { return static_cast<int>(value_) + 1; }
    std::optional<Step> next() const;
    std::optional<Step> previous() const;
    std::string title() const;

   private:
    Case value_;
  };

  enum class Outcome { finished, skipped };

  bool started = false;
  Step step = Step::projects;
  std::set<Step> done;
  std::optional<Outcome> outcome;
  std::vector<std::string> sent;  // folder paths, in sending order, each once

  // Started and not yet ended.
  bool pending() const { return started && !outcome; }
  void begin() { started = true; }
  void show(Step shown);
  // The next step; past the last one the walk is finished.
  void forward();
  void back();
  void complete(Step completed) { done.insert(completed); }
  void skip();
  void finish();
  void noteSent(const std::string& path);

  // The preferences every welcome may share: the app's standard store on
  // first use. Each app model keeps its welcome in its own preferences;
  // none keeps nothing.
  static VornShared::UserDefaults*& store();
  void save(VornShared::UserDefaults* to) const;
  static CloudWelcome load(const VornShared::UserDefaults* from);

  // The stored form: {"started", "step", "done", "outcome" when there is one, "sent"}.
  std::string encoded() const;
  static std::optional<CloudWelcome> decoded(std::string_view text);

  bool operator==(const CloudWelcome&) const = default;
};

}  // namespace VornKit
