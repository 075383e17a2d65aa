#include "settings.h"

#include "vornkit/attention/work_reminders.h"
#include "vornkit/settings/quitting.h"
#include "vornkit/settings/settings_model.h"
#include "vornshared/words/app_language.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace VornApp {

using VornKit::SettingsModel;
using VornKit::VornSettings;
using VornShared::L;

namespace {

using Look = Line::Look;

std::string onOff(bool on) { return on ? "on" : "off"; }

std::optional<bool> onOffWord(std::string_view word) {
  if (word == "on") return true;
  if (word == "off") return false;
  return std::nullopt;
}

std::vector<Line> settingsLines(const VornSettings& s) {
  std::string models;
  for (const auto& model : s.models) models += (models.empty() ? "" : ", ") + model;
  auto row = [](std::string_view name, const std::string& value) {
    return Line{fmt::format("  {:<22}{}", name, value)};
  };
  return {
      {L("Settings"), Look::heading},
      row("threshold", s.thresholdSecs ? fmt::format("{} s", *s.thresholdSecs) : "never"),
      row("never-send", onOff(s.neverSendToModel)),
      // The service keeps the key in the keychain and never reads it back.
      row("key", s.providerKeySet ? L("set") : L("not shown: set key <key> stores one")),
      row("model",
          s.model + (s.modelIsDefault ? L(" (the default)") : "") + (models.empty() ? "" : L(" · of %@", {models}))),
      row("suggest", onOff(s.suggestNextSteps)),
      row("start-without-asking", onOff(s.startWithoutAsking)),
      row("keep-ready", onOff(s.keepAgentReady)),
      row("explain", onOff(s.explain)),
      row("talk", onOff(s.agentsTalk)),
      row("talk-level", std::string(VornShared::rawValue(s.talkLevel)) + " · " + VornShared::title(s.talkLevel)),
      row("talk-turns", std::to_string(s.talkTurns)),
      row("talk-rate", std::to_string(s.talkRate)),
      {s.configured ? L("set <name> <value> changes one.")
                    : L("These are the defaults, as no settings are saved yet: set <name> <value> saves them."),
       Look::quiet},
  };
}

void said(const VornKit::AppModel::Outcome<VornSettings>& saved) {
  if (!saved) return say(L("Not saved: %@", {saved.error().errorDescription()}));
  showPage(settingsLines(*saved));
}

void settings(Commands& c, Words&) { c.port.model().settingsModel().settings(said); }

// A number from 1 to `most`, as the service keeps its talk limits.
std::optional<std::uint32_t> count(const std::string& word, std::uint32_t most) {
  auto n = number(word);
  if (!n || *n < 1 || *n > most) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// The change the typed setting makes to the settings as read; none when the word doesn't fit it.
using Change = std::function<bool(const VornSettings&, SettingsModel& settings)>;

std::optional<Change> changeOf(const std::string& name, const std::string& value) {
  auto save = [](auto fill) -> Change {
    return [fill](const VornSettings& now, SettingsModel& settings) {
      SettingsModel::SettingsChange change{.thresholdSecs = now.thresholdSecs,
                                           .neverSendToModel = now.neverSendToModel};
      if (!fill(change)) return false;
      settings.save(change, said);
      return true;
    };
  };
  auto talk = [](auto fill) -> Change {
    return [fill](const VornSettings& now, SettingsModel& settings) {
      auto next = now;
      if (!fill(next)) return false;
      settings.saveTalk(next.agentsTalk, next.talkLevel, next.talkTurns, next.talkRate, said);
      return true;
    };
  };
  auto flag = onOffWord(value);
  using C = SettingsModel::SettingsChange;
  if (name == "threshold")
    return save([value](C& c) {
      if (value == "never") return c.thresholdSecs = std::nullopt, true;
      auto secs = number(value);
      return secs && (c.thresholdSecs = *secs, true);
    });
  if (name == "never-send") return save([flag](C& c) { return flag && (c.neverSendToModel = *flag, true); });
  // An empty key would remove the stored one: that takes the word "none".
  if (name == "key")
    return save([value](C& c) { return !value.empty() && (c.providerKey = value == "none" ? "" : value, true); });
  if (name == "model") return save([value](C& c) { return !value.empty() && (c.model = value, true); });
  if (name == "suggest") return save([flag](C& c) { return flag && (c.suggestNextSteps = flag, true); });
  if (name == "start-without-asking") return save([flag](C& c) { return flag && (c.startWithoutAsking = flag, true); });
  if (name == "keep-ready") return save([flag](C& c) { return flag && (c.keepAgentReady = flag, true); });
  if (name == "explain") return save([flag](C& c) { return flag && (c.explain = flag, true); });
  if (name == "talk") return talk([flag](VornSettings& s) { return flag && (s.agentsTalk = *flag, true); });
  if (name == "talk-level")
    return talk([value](VornSettings& s) {
      auto level = VornShared::fromRawValue<VornShared::TalkLevel>(value);
      return level && (s.talkLevel = *level, true);
    });
  if (name == "talk-turns")
    return talk([value](VornSettings& s) {
      auto n = count(value, 50);
      return n && (s.talkTurns = *n, true);
    });
  if (name == "talk-rate")
    return talk([value](VornSettings& s) {
      auto n = count(value, 100);
      return n && (s.talkRate = *n, true);
    });
  return std::nullopt;
}

// Each setting's name and what fits it, as a value that doesn't is told.
constexpr std::pair<std::string_view, std::string_view> kSettable[] = {
    {"threshold", "a number of seconds, or never"},
    {"never-send", "on or off"},
    {"key", "a provider key, or none to remove the stored one"},
    {"model", "a model's name"},
    {"suggest", "on or off"},
    {"start-without-asking", "on or off"},
    {"keep-ready", "on or off"},
    {"explain", "on or off"},
    {"talk", "on or off"},
    {"talk-level", "ask_every_time, questions_freely or everything_freely"},
    {"talk-turns", "a number from 1 to 50"},
    {"talk-rate", "a number from 1 to 100"},
};

std::string settableNames() {
  std::string names;
  for (const auto& [name, takes] : kSettable) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

std::string takes(std::string_view name) {
  return L(std::ranges::find(kSettable, name, &std::pair<std::string_view, std::string_view>::first)->second);
}

void set(Commands& c, Words& words) {
  std::string name;
  words >> name;
  auto value = rest(words);
  auto change = changeOf(name, value);
  if (!change) return say(L("Set what? set <name> <value>, one of %@.", {settableNames()}));
  // The change applies to the settings as the service has them now.
  auto& model = c.port.model();
  model.settingsModel().settings([weak = model.weak_from_this(), change = *change, name, value](auto now) {
    auto model = weak.lock();
    if (!model) return;
    if (!now) return say(L("Not saved: %@", {now.error().errorDescription()}));
    if (!change(*now, model->settingsModel()))
      return say(value.empty() ? L("set %@ takes %@.", {name, takes(name)})
                               : L("“%@” doesn't fit %@: it takes %@.", {value, name, takes(name)}));
    // The notices wait by the threshold: they read it again.
    if (name == "threshold") model->attentionModel().thresholdChanged();
  });
}

void onQuit(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& settings = c.port.model().settingsModel();
  if (word.empty())
    return settings.quitCheck([](auto check) {
      if (!check) return say(check.error().errorDescription());
      say(L("On quit: %@ · %lld running.", {VornShared::rawValue(check->onQuit), check->runningAgents}));
    });
  const auto choice = *VornShared::fromRawValue<VornShared::OnQuit>(word);  // the row lists only these
  settings.rememberQuit(choice, [word](auto remembered) {
    say(remembered ? L("On quit: %@.", {word}) : L("Not saved: %@", {remembered.error().errorDescription()}));
  });
}

void language(Commands& c, Words& words) {
  using VornShared::AppLanguage;
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  std::string all;
  for (auto each : AppLanguage::allCases())
    all += fmt::format("{}{} ({})", all.empty() ? "" : ", ", AppLanguage(each).rawValue(), AppLanguage(each).name());
  if (word.empty())
    return say(L("The app's language: %@ · %@.", {AppLanguage::chosen(defaults, defaults.domain()).name(), all}));
  const auto chosen = AppLanguage::fromRawValue(word);  // the row lists only these
  if (auto saved = AppLanguage::choose(*chosen, defaults); !saved) return say(L("Not saved: %@", {saved.error()}));
  if (*chosen == AppLanguage::system) return say(L("The app follows the system's language from its next start."));
  say(L("The app speaks %@ from its next start.", {chosen->name()}));
}

// The work reminders' switch: said as it stands, or turned on or off.
void reminders(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  if (word.empty()) return say(L("Work reminders: %@.", {onOff(VornKit::WorkReminders::on(defaults))}));
  const bool on = word == "on";
  if (auto saved = VornKit::WorkReminders::set(on, defaults); !saved) return say(L("Not saved: %@", {saved.error()}));
  say(L("Work reminders: %@.", {onOff(on)}));
}

// The question, what quitting sends now, the work left unpushed, and the answers.
std::vector<Line> quitQuestion(const VornKit::AppModel& model, const std::string& question) {
  using VornKit::Quitting::dontAsk, VornKit::Quitting::keep, VornKit::Quitting::stop;
  const auto held = static_cast<long long>(model.inboxModel().held.get().size());
  std::vector<Line> out{{question, Look::heading}};
  std::string running;
  for (const auto& entry : model.inboxModel().rows())
    if (entry.origin == VornShared::Origin::vorn) running += (running.empty() ? "" : ", ") + shownName(entry);
  if (!running.empty()) out.push_back({L("Running in Vorn: %@.", {running})});
  out.push_back({VornKit::Quitting::explanation(held)});
  if (auto left = model.attentionModel().quitLine(model.defaults())) out.push_back({*left, Look::check});
  out.push_back({fmt::format("  q keep   {}", keep()), Look::label});
  out.push_back({fmt::format("  q stop   {}", stop()), Look::label});
  out.push_back({"  " + L("add “always” to either: %@", {dontAsk()}), Look::quiet});
  return out;
}

}  // namespace

void quitAsked(Commands& c, const std::string& choice, const std::string& always) {
  auto& model = c.port.model();
  if (choice.empty()) {
    // A service this app didn't start keeps running, and its agents with it.
    if (!model.supervisor->ownsCore()) return void(c.quitting = true);
    return model.settingsModel().quitCheck([&c](auto check) {
      auto plan = VornKit::Quitting::plan(check ? std::optional(*check) : std::nullopt);
      auto* ask = std::get_if<VornKit::QuitPlan::ask>(&plan.value);
      if (!ask) return c.quitNow();
      showPage(quitQuestion(c.port.model(), ask->text));
    });
  }
  auto chosen = choice == "keep"   ? std::optional(VornShared::OnQuit::keep)
                : choice == "stop" ? std::optional(VornShared::OnQuit::stop)
                                   : std::nullopt;
  if (!chosen || (!always.empty() && always != "always"))
    return say(L("q quits; q keep or q stop answers the quit question, with “always” after it for every quit."));
  c.quitChoice = chosen;
  if (always.empty()) return void(c.quitting = true);
  model.settingsModel().rememberQuit(*chosen, [&c](auto remembered) {
    if (!remembered) say(L("Not kept for later: %@", {remembered.error().errorDescription()}));
    c.quitNow();
  });
}

namespace {

const Command kSettings[] = {
    {"settings", "", "the service's settings", settings},
    {"set", "<name> <value>", "change one setting (set alone lists them)", set},
    {"onquit", "[ask|keep|stop]", "what quitting does with agents still running", onQuit},
    {"language", "[system|fr|en]", "the app's language, from its next start", language},
    {"reminders", "[on|off]", "whether the app reminds you of ready tasks and branches left waiting", reminders},
};

}  // namespace

std::span<const Command> settingsCommands() { return kSettings; }

}  // namespace VornApp
