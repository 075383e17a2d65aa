/*
 * A single table of settings drives the listing, the actions under `set` and the saving of each
 * value. A change takes two steps: the typed value is first tried on a throwaway draft, then the
 * service's current settings are fetched, the row puts the value on a draft seeded from them, and
 * that goes out by the general save or the talk save. Both saves answer through the same callback,
 * which prints the resulting settings. Beside the table stand the commands for the quit choice,
 * the language and the reminders, and `quitAsked`, which either quits, asks first, or takes the
 * answer and may store it.
 */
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

// What a change is made on before it is saved: the service's settings as
// "settings.set" takes them, or the talk settings, which go on their own.
struct Draft {
  // Filled by the rows whose `talk` is false; `save` sends it whole, so the draft must start from
  // the current values.
  SettingsModel::SettingsChange change;
  // Filled by the rows whose `talk` is true; only its four talk values are sent.
  VornSettings talk;
};

// A setting's kind of value, which says what fits it.
enum class Kind { onOff, seconds, count, level, text };

// One setting as `set` takes it and `settings` lists it.
struct Setting {
  std::string_view name;
  std::string_view arguments;  // what `help set` shows it takes
  std::string_view help;       // what it decides
  Kind kind;
  // Read for Kind::count alone, by both `takes` and `fits`; the other rows leave it 0.
  std::uint32_t most = 0;  // a count's largest
  std::string_view words;  // what fits a text
  bool talk = false;       // saved with the talk settings
  // Both members are plain function pointers, so a row's lambdas can capture nothing and must work
  // from their arguments alone. That is also what lets the table be constexpr.
  std::string (*shown)(const VornSettings& settings);
  // Puts the fitting value in the draft; for a text, false when it doesn't fit.
  bool (*put)(Draft& draft, const std::string& value);
};

// Joins the names with a comma and a space; no models give an empty string.
std::string models(const VornSettings& s) {
  std::string out;
  for (const auto& model : s.models) out += (out.empty() ? "" : ", ") + model;
  return out;
}

// An on or off word, once it fits.
bool isOn(const std::string& value) { return value == "on"; }

// The order here is the order in the listing, in the actions and in the names `set` suggests. The
// `put` of a count or level dereferences the parsed value unchecked, so `fits` has to accept the
// value before `put` runs. Rows live as long as the program, which lets a pending callback hold a
// reference to one.
constexpr Setting kSettingRows[] = {
    {"threshold", "<seconds or never>", "seconds a question may wait before you are alerted", Kind::seconds, 0, "",
     false, [](const VornSettings& s) { return s.thresholdSecs ? fmt::format("{} s", *s.thresholdSecs) : "never"; },
     [](Draft& d, const std::string& v) {
       // The comma operator assigns first and then yields true. “never” becomes an empty optional,
       // which `shown` turns back into “never”; 90 is stored as 90 and shown as “90 s”.
       return d.change.thresholdSecs = v == "never" ? std::nullopt : number(v), true;
     }},
    {"never-send", "<on or off>", "never send screen text to the AI model", Kind::onOff, 0, "", false,
     [](const VornSettings& s) { return onOff(s.neverSendToModel); },
     [](Draft& d, const std::string& v) { return d.change.neverSendToModel = isOn(v), true; }},
    // The service keeps the key in the keychain and never reads it back; an
    // empty key would remove the stored one: that takes the word "none".
    {"key", "<key or none>", "the AI provider's key", Kind::text, 0, "a provider key, or none to remove the stored one",
     false,
     [](const VornSettings& s) { return s.providerKeySet ? L("set") : L("not shown: set key <key> stores one"); },
     [](Draft& d, const std::string& v) { return !v.empty() && (d.change.providerKey = v == "none" ? "" : v, true); }},
    {"model", "<model>", "the AI model of the model-based features", Kind::text, 0, "a model's name", false,
     [](const VornSettings& s) {
       // With a default model m1 and the choices m1 and m2 this reads “m1 (the default) · of m1,
       // m2”; without a list of models the last part is dropped.
       return s.model + (s.modelIsDefault ? L(" (the default)") : "") +
              (s.models.empty() ? "" : L(" · of %@", {models(s)}));
     },
     [](Draft& d, const std::string& v) { return !v.empty() && (d.change.model = v, true); }},
    {"suggest", "<on or off>", "ask the AI service to suggest next steps from an agent's text", Kind::onOff, 0, "",
     false, [](const VornSettings& s) { return onOff(s.suggestNextSteps); },
     [](Draft& d, const std::string& v) { return d.change.suggestNextSteps = isOn(v), true; }},
    {"start-without-asking", "<on or off>", "start a new agent for a request without asking first", Kind::onOff, 0, "",
     false, [](const VornSettings& s) { return onOff(s.startWithoutAsking); },
     [](Draft& d, const std::string& v) { return d.change.startWithoutAsking = isOn(v), true; }},
    {"keep-ready", "<on or off>", "keep one idle agent ready for the next task", Kind::onOff, 0, "", false,
     [](const VornSettings& s) { return onOff(s.keepAgentReady); },
     [](Draft& d, const std::string& v) { return d.change.keepAgentReady = isOn(v), true; }},
    {"explain", "<on or off>", "explain waiting questions in plain words", Kind::onOff, 0, "", false,
     [](const VornSettings& s) { return onOff(s.explain); },
     [](Draft& d, const std::string& v) { return d.change.explain = isOn(v), true; }},
    {"talk", "<on or off>", "agents may message each other", Kind::onOff, 0, "", true,
     [](const VornSettings& s) { return onOff(s.agentsTalk); },
     [](Draft& d, const std::string& v) { return d.talk.agentsTalk = isOn(v), true; }},
    {"talk-level", "<level>", "how freely agents' messages go without your approval", Kind::level, 0, "", true,
     [](const VornSettings& s) {
       // The raw value comes first because it is the word `set talk-level` accepts; the title
       // after it is for reading.
       return std::string(VornShared::rawValue(s.talkLevel)) + " · " + VornShared::title(s.talkLevel);
     },
     [](Draft& d, const std::string& v) {
       // Dereferences the parsed level directly, which holds because `fits` has already parsed the
       // same word with success.
       return d.talk.talkLevel = *VornShared::fromRawValue<VornShared::TalkLevel>(v), true;
     }},
    {"talk-turns", "<1-50>", "turns of one agent thread before it pauses", Kind::count, 50, "", true,
     [](const VornSettings& s) { return std::to_string(s.talkTurns); },
     [](Draft& d, const std::string& v) { return d.talk.talkTurns = static_cast<std::uint32_t>(*number(v)), true; }},
    {"talk-rate", "<1-100>", "messages an agent may send per rate period", Kind::count, 100, "", true,
     [](const VornSettings& s) { return std::to_string(s.talkRate); },
     [](Draft& d, const std::string& v) { return d.talk.talkRate = static_cast<std::uint32_t>(*number(v)), true; }},
};

// What fits a setting, as a value that doesn't is told.
std::string takes(const Setting& setting) {
  // Must agree with `fits`, which does the actual check: a new kind needs a case in both. For
  // talk-turns the count case gives “a number from 1 to 50”.
  switch (setting.kind) {
    case Kind::onOff:
      return L("on or off");
    case Kind::seconds:
      return L("a number of seconds, or never");
    case Kind::count:
      return L("a number from 1 to %lld", {setting.most});
    case Kind::level:
      return L("ask_every_time, questions_freely or everything_freely");
    case Kind::text:
      return L(setting.words);
  }
  return "";
}

// Whether the typed value is of the setting's kind and in its range; a
// text's own check is its `put`.
bool fits(const Setting& setting, const std::string& value) {
  switch (setting.kind) {
    case Kind::onOff:
      return value == "on" || value == "off";
    case Kind::seconds:
      // “never” is tested first, as it is no number; this check sets no upper or lower bound of
      // its own.
      return value == "never" || number(value);
    case Kind::count: {
      auto n = number(value);
      // Both ends are included: for talk-turns 1 and 50 fit, 0 and 51 don't. The bound also means
      // the later cast to 32 bits loses nothing.
      return n && *n >= 1 && *n <= setting.most;
    }
    case Kind::level:
      return VornShared::fromRawValue<VornShared::TalkLevel>(value).has_value();
    case Kind::text:
      // Passes everything, even an empty value; the rows of this kind refuse that in `put` by
      // returning false.
      return true;
  }
  return false;
}

// Matches the whole name and returns null when no row has it. The pointer leads into the static
// table, so it never dangles.
const Setting* findSetting(std::string_view name) {
  auto found = std::ranges::find(kSettingRows, name, &Setting::name);
  return found == std::end(kSettingRows) ? nullptr : &*found;
}

std::vector<Line> settingsLines(const VornSettings& s) {
  std::vector<Line> out{{L("Settings"), Look::heading}};
  // Names are padded to 22 columns; the longest, start-without-asking, has 20 characters, so at
  // least two spaces stay before the value.
  for (const auto& setting : kSettingRows) out.push_back({fmt::format("  {:<22}{}", setting.name, setting.shown(s))});
  out.push_back({s.configured
                     ? L("set <name> <value> changes one.")
                     : L("These are the defaults, as no settings are saved yet: set <name> <value> saves them."),
                 Look::quiet});
  return out;
}

// Shared by the plain listing and both kinds of save, so a successful change ends with the full
// list as the reply holds it, not as it was typed.
void said(const VornKit::AppModel::Outcome<VornSettings>& saved) {
  if (!saved) return say(L("Not saved: %@", {saved.error().errorDescription()}));
  showPage(settingsLines(*saved));
}

void settings(Commands& c, Words&) { c.port.model().settingsModel().settings(said); }

// The setting's change on the settings as the service has them now.
void save(const Setting& setting, const std::string& value, const VornSettings& now, SettingsModel& settings) {
  // An empty threshold means “never”, so a draft without the current one would switch the alert
  // off when, say, only the model is changed. The present never-send value is carried along in the
  // same way. The talk half is a full copy because `saveTalk` takes all four values together.
  Draft draft{.change = {.thresholdSecs = now.thresholdSecs, .neverSendToModel = now.neverSendToModel}, .talk = now};
  // The result can be ignored: `setOne` has already tried the same value, and whether a `put`
  // accepts depends on the value alone.
  setting.put(draft, value);
  if (setting.talk)
    return settings.saveTalk(draft.talk.agentsTalk, draft.talk.talkLevel, draft.talk.talkTurns, draft.talk.talkRate,
                             said);
  settings.save(draft.change, said);
}

// "set <name> <value>", its name read again from the words: every
// setting's row runs this.
bool setOne(Commands& c, Words& words) {
  std::string name;
  words >> name;
  // The actions are built from the same table, so an action's own name has a row here; any other
  // name would dereference null.
  const Setting& setting = *findSetting(name);  // the action's own name
  auto value = rest(words);
  // Exists only to let `put` judge the value before the service is asked for anything; the draft
  // that is saved is built later in `save`.
  Draft trial;
  // The order matters: `fits` runs first and the || stops there on failure, so `put` never
  // dereferences a number or level that didn't parse.
  if (!fits(setting, value) || !setting.put(trial, value)) {
    // An empty value gets the plain form, as there is nothing to quote back.
    say(value.empty() ? L("set %@ takes %@.", {name, takes(setting)})
                      : L("“%@” doesn't fit %@: it takes %@.", {echoed(value), name, takes(setting)}));
    return true;
  }
  auto& model = c.port.model();
  // Fetches the settings anew so that the draft starts from what the service holds now. The
  // callback keeps a weak pointer, so a late reply doesn't prolong the model's life, and it copies
  // the value, since this function has returned by then; the row may be held by reference because
  // the table is static.
  model.settingsModel().settings([weak = model.weak_from_this(), &setting, value](auto now) {
    auto model = weak.lock();
    if (!model) return;
    if (!now) return say(L("Not saved: %@", {now.error().errorDescription()}));
    save(setting, value, *now, model->settingsModel());
    // The notices wait by the threshold: they read it again.
    if (setting.name == "threshold") model->attentionModel().thresholdChanged();
  });
  return true;
}

// The settings as rows of `set`: Tab completes their names, `help set`
// lists them with what each takes and decides.
std::span<const Action> settingActions() {
  // Built once, on the first call. The returned span points into this static vector, so it must
  // not be made a local.
  static const auto actions = [] {
    std::vector<Action> made;
    // All rows share one handler, which is why `setOne` has to find out from the words which
    // setting is meant.
    for (const auto& setting : kSettingRows) made.push_back({setting.name, setting.arguments, setting.help, setOne});
    return made;
  }();
  return actions;
}

std::string settableNames() {
  std::string names;
  for (const auto& setting : kSettingRows) names += (names.empty() ? "" : ", ") + std::string(setting.name);
  return names;
}

void set(Commands& c, Words& words) {
  std::string name;
  words >> name;
  const Action* action = findAction(settingActions(), name);
  // A missing name and an unknown one get the same answer, with every settable name in table
  // order.
  if (!action) return say(L("Set what? set <name> <value>, one of %@.", {settableNames()}));
  runAction(c, "set", *action, words, name);
}

void onQuit(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& settings = c.port.model().settingsModel();
  // Without a word nothing is changed: the stored choice and the count of running agents are
  // fetched and told.
  if (word.empty())
    return settings.quitCheck([](auto check) {
      if (!check) return say(check.error().errorDescription());
      say(L("On quit: %@ · %lld running.", {VornShared::rawValue(check->onQuit), check->runningAgents}));
    });
  // Another word would leave the optional empty, and dereferencing that is undefined, so a choice
  // added to the row must also be known to OnQuit.
  const auto choice = *VornShared::fromRawValue<VornShared::OnQuit>(word);  // the row lists only these
  // The word is captured by value because the reply may come after this function has returned.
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
  // The choice is stored first; a failure is told and ends here, so the sentences below are said
  // only for a stored choice.
  if (auto saved = AppLanguage::choose(*chosen, defaults); !saved) return say(L("Not saved: %@", {saved.error()}));
  // Following the system gets its own sentence, as there is no single language to name.
  if (*chosen == AppLanguage::system) return say(L("The app follows the system's language from its next start."));
  say(L("The app speaks %@ from its next start.", {chosen->name()}));
}

// The work reminders' switch: said as it stands, or turned on or off.
void reminders(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  if (word.empty()) return say(L("Work reminders: %@.", {onOff(VornKit::WorkReminders::on(defaults))}));
  // Whatever isn't “on” counts as off.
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
  // Only agents whose origin is Vorn are named, in the order of the inbox rows; the line is left
  // out if there are none.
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
      // A failed check is handed on as an empty optional, so the plan decides that case too
      // instead of an error ending the quit.
      auto plan = VornKit::Quitting::plan(check ? std::optional(*check) : std::nullopt);
      auto* ask = std::get_if<VornKit::QuitPlan::ask>(&plan.value);
      // Any plan other than a question means there is nothing to ask. The callback holds the
      // commands by reference, so they must outlive the pending reply.
      if (!ask) return c.quitNow();
      showPage(quitQuestion(c.port.model(), ask->text));
    });
  }
  auto chosen = choice == "keep"   ? std::optional(VornShared::OnQuit::keep)
                : choice == "stop" ? std::optional(VornShared::OnQuit::stop)
                                   : std::nullopt;
  // Refused before anything is stored, so a mistyped answer neither quits nor changes the choice:
  // “q keep alwys” just gets the help sentence.
  if (!chosen || (!always.empty() && always != "always"))
    return say(L("q quits; q keep or q stop answers the quit question, with “always” after it for every quit."));
  // Set before either way of quitting below, so the answer is in place when the quit begins.
  c.quitChoice = chosen;
  if (always.empty()) return void(c.quitting = true);
  // Quits only once the reply is in, so the answer isn't cut off while being stored. A failure is
  // told but doesn't hold up the quit: the choice still counts for this one.
  model.settingsModel().rememberQuit(*chosen, [&c](auto remembered) {
    if (!remembered) say(L("Not kept for later: %@", {remembered.error().errorDescription()}));
    c.quitNow();
  });
}

namespace {

// The `set` row calls `settingActions` while this table is being initialized; that works because
// the rows it reads are constexpr and its vector is built on first use.
const Command kSettings[] = {
    {"settings", "", "the service's settings", settings},
    {"set", "<name> <value>", "change one setting (set alone lists them)", set, settingActions()},
    {"onquit", "[ask|keep|stop]", "what quitting does with agents still running", onQuit},
    {"language", "[system|fr|en]", "the app's language, from its next start", language},
    {"reminders", "[on|off]", "whether the app reminds you of ready tasks and branches left waiting", reminders},
};

}  // namespace

std::span<const Command> settingsCommands() { return kSettings; }

}  // namespace VornApp
