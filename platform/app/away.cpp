#include "away.h"

#include "attention.h"
#include "say.h"

#include "vornkit/agents/agent_kind.h"
#include "vornkit/attention/away_words.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornkit/tasks/ready_words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <time.h>

namespace VornApp {

using VornShared::L;

using VornKit::AppModel;
namespace AwayWords = VornKit::AwayWords;

namespace {

std::vector<Line> summaryLines(const AppModel& model, const VornKit::AwaySummary& summary) {
  const auto& attention = model.attentionModel();
  std::vector<Line> page{{AwayWords::title(summary), Line::Look::heading}};
  if (auto lead = AwayWords::lead(summary)) page.push_back({*lead});
  if (auto ran = AwayWords::ran(summary.ran, summary.stillWorking)) page.push_back({*ran, Line::Look::quiet});
  for (const auto& finished : summary.finished) {
    page.push_back(
        {fmt::format("  {}: {}", attention.awayName(finished.agent, finished.project), AwayWords::line(finished)),
         finished.failed ? Line::Look::risky : Line::Look::plain});
    if (auto files = AwayWords::files(finished.files, finished.changed))
      page.push_back({"    " + *files, Line::Look::quiet});
  }
  auto waiting = attention.stillWaiting(summary);
  for (const auto& [asked, entry] : waiting)
    page.push_back({"  " + L("%@ waits for you: %@", {attention.awayName(asked.agent, asked.project), asked.question}),
                    Line::Look::check});
  page.push_back({AwayWords::counts(static_cast<std::int64_t>(waiting.size()),
                                    static_cast<std::int64_t>(summary.finished.size()), summary.files),
                  Line::Look::quiet});
  return page;
}

void away(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto since = c.away ? c.away->since() : std::chrono::system_clock::now() - std::chrono::hours(1);
  if (!word.empty()) {
    auto minutes = number(word);
    if (!minutes || *minutes == 0) return say(L("away [minutes]: the last absence, or the last so many minutes."));
    since = std::chrono::system_clock::now() - std::chrono::minutes(*minutes);
  }
  showAway(c.port.model(), since, false);
}

void waiting(Commands& c, Words& words) {
  auto& attention = c.port.model().attentionModel();
  std::string action;
  words >> action;
  if (action.empty()) {
    const auto& line = attention.waitingLine.get();
    std::string out = line ? *line : L("Nothing is offered about unpushed work now.");
    std::size_t number = 0;
    for (const auto& task : c.port.model().tasksModel().tasks.get())
      if (VornKit::isReady(task))
        out += fmt::format("\n  {}. {} · {}", ++number, task.taskId,
                           VornKit::ReadyWords::state(task).value_or(VornKit::ReadyWords::group()));
    return say(out);
  }
  if (action == "dismiss") {
    if (nothingMore(words, "waiting dismiss")) attention.dismissWaitingLine();
    return;
  }
  if (action != "open") return say(L("No waiting action “%@”: waiting [open <task>|dismiss].", {action}));
  std::string task;
  words >> task;
  if (task.empty()) return say(L("waiting open <task>: the task as waiting lists it."));
  const auto& tasks = c.port.model().tasksModel().tasks.get();
  if (auto at = number(task); at && *at >= 1 && *at <= tasks.size()) {
    std::size_t seen = 0;
    for (const auto& ready : tasks)
      if (VornKit::isReady(ready) && ++seen == *at) task = ready.taskId;
  }
  auto entry = attention.openWaiting(task);
  if (entry) return say(L("%@'s commit is open: commit %@ takes it.", {shownName(*entry), task}));
  say(L("Task %@ has no agent listed now: commit %@ takes it.", {task, task}));
}

// "22:00" as minutes after midnight.
std::optional<int> clockMinutes(std::string_view word) {
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = number(word.substr(0, colon));
  auto minutes = number(word.substr(colon + 1));
  if (!hours || !minutes || *hours > 23 || *minutes > 59 || word.size() - colon != 3) return std::nullopt;
  return static_cast<int>(*hours * 60 + *minutes);
}

std::string quietWords(const VornKit::QuietHours& hours, const AppModel& model) {
  if (!hours.on) return L("Quiet hours are off.");
  // Each stored minute as today's time, as a time picker shows it.
  auto shown = [&](int minutes) {
    const auto& calendar = model.calendar();
    return VornKit::ChatLayout::timeOfDay(VornKit::QuietHours::date(minutes, calendar, model.clock()->wall()),
                                          calendar);
  };
  return hours.approvalsThrough
             ? L("Quiet hours: %@ to %@, questions still get through.", {shown(hours.start), shown(hours.end)})
             : L("Quiet hours: %@ to %@, nothing gets through.", {shown(hours.start), shown(hours.end)});
}

void quiet(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto& defaults = model.defaults();
  auto hours = VornKit::QuietHours::chosen(defaults);
  std::string from, to, through;
  words >> from >> to >> through;
  if (from.empty()) return say(quietWords(hours, model));
  if (from == "off" && to.empty()) {
    hours.on = false;
  } else {
    auto start = clockMinutes(from), end = clockMinutes(to);
    if (!start || !end || (!through.empty() && through != "questions" && through != "nothing") ||
        !nothingMore(words, "quiet"))
      return say(L("quiet <from> <to> [questions|nothing], as quiet 22:00 08:00 questions; or quiet off."));
    hours = VornKit::QuietHours(true, *start, *end, through != "nothing");
  }
  if (auto saved = hours.save(defaults); !saved) return say(L("Not saved: %@", {saved.error()}));
  say(quietWords(hours, model));
}

std::string soundWords(VornKit::SoundMode mode) {
  switch (mode) {
    case VornKit::SoundMode::all:
      return L("Sounds: all, for every sound.");
    case VornKit::SoundMode::needsYou:
      return L("Sounds: needs-you, only “%@”.", {VornKit::name(VornKit::VornSound::needsYou)});
    case VornKit::SoundMode::off:
      return L("Sounds: off, none at all.");
  }
  return {};
}

void sound(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  if (word.empty()) return say(soundWords(chosenSoundMode(defaults)));
  const auto mode = *VornKit::soundMode(word);  // the row lists only the modes
  if (auto saved = defaults.set(kSoundModeKey, std::string(VornKit::rawValue(mode))); !saved)
    return say(L("Not saved: %@", {saved.error()}));
  say(soundWords(mode));
}

void speak(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  if (!word.empty())
    if (auto saved = defaults.set(kSpeakFinishedKey, word == "on"); !saved)
      return say(L("Not saved: %@", {saved.error()}));
  say(speaksFinished(defaults) ? L("A finished agent is said aloud, unless sounds are off or something silences them.")
                               : L("A finished agent is only shown, not said aloud."));
}

const Command kAway[] = {
    {"away", "[minutes]", "what your agents did while you were away, or in the last so many minutes", away},
    {"waiting", "[open <task>|dismiss]",
     "the tasks whose work isn't pushed yet: open one's commit, or dismiss the line", waiting},
    {"quiet", "[<from> <to> [questions|nothing]|off]",
     "the quiet hours, when nothing interrupts you (but questions, unless nothing)", quiet},
    {"sound", "[all|needs-you|off]", "which sounds the app plays", sound},
    {"speak", "[on|off]", "whether a finished agent is said aloud", speak},
};

}  // namespace

std::span<const Command> awayCommands() { return kAway; }

void Away::tick(AppModel& model, Date now, std::chrono::seconds asleep) {
  if (asleep > std::chrono::seconds(2)) {
    watch_.note(VornKit::AwayWatch::Signal::systemSlept, now - asleep);
    watch_.note(VornKit::AwayWatch::Signal::systemWoke, now);
    model.attentionModel().wokeUp(model.defaults());
  }
  const double idle = std::chrono::duration<double>(now - lastActive_).count();
  if (auto began = watch_.look(now, idle)) {
    since_ = *began;
    showAway(model, *began, true);
  }
}

void showAway(AppModel& model, VornShared::Date since, bool greeting) {
  model.attentionModel().awaySummary(since, [weak = model.weak_from_this(), greeting](auto summary) {
    auto model = weak.lock();
    if (!model) return;
    if (!summary) return say(L("Nothing happened while you were away."));
    if (greeting) {
      const auto waiting = static_cast<std::int64_t>(model->attentionModel().stillWaiting(*summary).size());
      model->announce.get()(AwayWords::spoken(*summary, waiting));
    }
    showPage(summaryLines(*model, *summary));
  });
}

std::chrono::seconds suspendedSoFar() {
  timespec boot{}, steady{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_MONOTONIC, &steady);
  return std::chrono::seconds(boot.tv_sec - steady.tv_sec);
}

}  // namespace VornApp
