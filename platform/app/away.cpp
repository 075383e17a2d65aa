/*
 * Tells what the agents did during an absence or a span of minutes, and runs the commands for
 * that, for unpushed work, quiet hours, sounds and speech. Away::tick passes sleep and idle time
 * to the watch; when that reports an absence, showAway asks the attention model for a summary, and
 * its callback builds the page with awayPage and shows it. The away command goes the same way,
 * from the last absence tick kept or from a time counted back from now. The settings commands
 * write to the app's preferences, where Attention finds them at its next call.
 */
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

// A finished agent by its project and its own name, so that agents of one
// project don't read as one.
std::string finishedName(const VornKit::AttentionModel& attention, const VornKit::AwaySummary::Finished& finished) {
  // When the model's name for the agent is just the agent's own, it stands once: "a1", not "a1 ·
  // a1". Otherwise a project "shop" gives "shop · a1".
  auto name = attention.awayName(finished.agent, finished.project);
  return name == finished.agent ? name : fmt::format("{} · {}", name, finished.agent);
}

}  // namespace

std::vector<Line> awayPage(const AppModel& model, const VornKit::AwaySummary& summary,
                           const std::vector<VornShared::PhoneAnswerLog>& answered, AwayAsk ask) {
  const auto& attention = model.attentionModel();
  std::vector<Line> page{{ask == AwayAsk::minutes
                              ? L("The last %@", {AwayWords::duration(static_cast<std::int64_t>(summary.until) -
                                                                      static_cast<std::int64_t>(summary.since))})
                              : AwayWords::title(summary),
                          Line::Look::heading}};
  // A span asked for in minutes need not have been an absence, so it is headed by its length and
  // gets no lead.
  if (ask != AwayAsk::minutes)
    if (auto lead = AwayWords::lead(summary)) page.push_back({*lead});
  if (auto ran = AwayWords::ran(summary.ran, summary.stillWorking)) page.push_back({*ran, Line::Look::quiet});
  for (const auto& finished : summary.finished) {
    page.push_back({fmt::format("  {}: {}", finishedName(attention, finished), AwayWords::line(finished)),
                    finished.failed ? Line::Look::risky : Line::Look::plain});
    if (auto files = AwayWords::files(finished.files, finished.changed))
      page.push_back({"    " + *files, Line::Look::quiet});
  }
  for (const auto& answer : answered) page.push_back({"  📱 " + VornKit::PhoneLink::line(answer)});
  // Asked for while the page is built, not read from the summary alone. The rows and the count at
  // the foot use this one list, so they agree.
  auto waiting = attention.stillWaiting(summary);
  for (const auto& [asked, entry] : waiting)
    page.push_back({"  " + L("%@ waits for you: %@", {attention.awayName(asked.agent, asked.project), asked.question}),
                    Line::Look::check});
  page.push_back({AwayWords::counts(static_cast<std::int64_t>(waiting.size()),
                                    static_cast<std::int64_t>(summary.finished.size()), summary.files),
                  Line::Look::quiet});
  return page;
}

namespace {

// The absence rule in minutes, as the person meets it.
std::int64_t absenceMinutes() { return static_cast<std::int64_t>(VornKit::AwayWatch::threshold / 60); }

void away(Commands& c, Words& words) {
  std::string word;
  words >> word;
  const auto* phone = c.phone;
  // c.away may be null; then, as before the first absence, the rule is explained instead of a page
  // shown.
  if (word.empty()) {
    if (c.away && c.away->lastAbsence())
      return showAway(c.port.model(), *c.away->lastAbsence(), phone, AwayAsk::absence);
    return say(
        L("No absence yet: you count as away after %lld minutes without a key, or from a sleep of the machine, "
          "and your first key after %lld minutes or more away shows what happened. away <minutes> shows the "
          "last so many minutes.",
          {absenceMinutes(), absenceMinutes()}));
  }
  auto minutes = number(word);
  // Zero is turned down with words that aren't numbers, since it would ask for an empty span.
  if (!minutes || *minutes == 0) return say(L("away [minutes]: the last absence, or the last so many minutes."));
  showAway(c.port.model(), std::chrono::system_clock::now() - std::chrono::minutes(*minutes), phone, AwayAsk::minutes);
}

// The tasks whose work isn't pushed yet, as waiting numbers them.
std::vector<VornShared::TaskRecap> readyTasks(const AppModel& model) {
  // Keeps the order of the model's tasks: a task's place here is the number waiting prints and
  // readyTask takes back. The list is built anew on each call, so a number holds only while the
  // ready tasks stay the same; an id doesn't depend on that.
  std::vector<VornShared::TaskRecap> out;
  for (const auto& task : model.tasksModel().tasks.get())
    if (VornKit::isReady(task)) out.push_back(task);
  return out;
}

// The ready task a word names by its number or its id; says so when none is.
std::optional<std::string> readyTask(const AppModel& model, const std::string& word) {
  const auto ready = readyTasks(model);
  if (ready.empty()) {
    say(L("No task has work waiting to be pushed."));
    return std::nullopt;
  }
  // A word that reads as a number is taken as a place in the list and isn't tried as an id. With
  // three ready tasks, 2 gives ready[1], while 0 and 4 are refused with "1 to 3".
  if (auto at = number(word)) {
    if (*at >= 1 && *at <= ready.size()) return ready[*at - 1].taskId;
    say(L("No task %@: waiting lists 1 to %lld.", {word, static_cast<std::int64_t>(ready.size())}));
    return std::nullopt;
  }
  for (const auto& task : ready)
    if (task.taskId == word) return word;
  say(L("Task %@ has no work waiting to be pushed: waiting lists those that have.", {word}));
  return std::nullopt;
}

void waiting(Commands& c, Words& words) {
  auto& attention = c.port.model().attentionModel();
  std::string action;
  words >> action;
  if (action.empty()) {
    // The line and the list are separate: with no line on offer, the ready tasks are still listed
    // below the words that say so.
    const auto& line = attention.waitingLine.get();
    std::string out = line ? *line : L("Nothing is offered about unpushed work now.");
    // Hides the number() parser within this block. It is raised before it is printed, so the list
    // starts at 1, as readyTask expects.
    std::size_t number = 0;
    for (const auto& task : readyTasks(c.port.model()))
      out += fmt::format("\n  {}. {} · {}", ++number, task.taskId,
                         VornKit::ReadyWords::state(task).value_or(VornKit::ReadyWords::group()));
    return say(out);
  }
  if (action == "dismiss") {
    if (nothingMore(words, "waiting dismiss")) attention.dismissWaitingLine();
    return;
  }
  if (action != "open") return say(L("No waiting action “%@”: waiting [open <task>|dismiss].", {action}));
  std::string word;
  words >> word;
  if (word.empty()) return say(L("waiting open <task>: the task as waiting lists it."));
  auto task = readyTask(c.port.model(), word);
  // readyTask has already said why it found none.
  if (!task) return;
  // Selecting a row depends on there being an entry for the task; the commit page opens either
  // way.
  if (auto entry = attention.openWaiting(*task)) say(L("%@'s row is selected.", {shownName(*entry)}));
  c.run("commit " + *task);  // its commit as a page, as commit shows it
}

// "22:00" as minutes after midnight.
std::optional<int> clockMinutes(std::string_view word) {
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = number(word.substr(0, colon));
  auto minutes = number(word.substr(colon + 1));
  // The length test asks for exactly two characters after the colon: "8:30" passes (4 - 1 is 3)
  // and gives 510, while "8:5" is refused. "24:00" fails on the hour, so the largest result is
  // 23:59, or 1439.
  if (!hours || !minutes || *hours > 23 || *minutes > 59 || word.size() - colon != 3) return std::nullopt;
  return static_cast<int>(*hours * 60 + *minutes);
}

std::string quietWords(const VornKit::QuietHours& hours, const AppModel& model) {
  if (!hours.on) return L("Quiet hours are off.");
  const auto from = quietClock(hours.start, model), to = quietClock(hours.end, model);
  return hours.approvalsThrough ? L("Quiet hours: %@ to %@, questions still get through.", {from, to})
                                : L("Quiet hours: %@ to %@, nothing gets through.", {from, to});
}

void quiet(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto& defaults = model.defaults();
  auto hours = VornKit::QuietHours::chosen(defaults);
  std::string from, to, through;
  words >> from >> to >> through;
  if (from.empty()) return say(quietWords(hours, model));
  // "off" counts only when it stands alone; "off 22:00" goes to the other branch, where "off" is
  // no clock time, and gets the usage line.
  if (from == "off" && to.empty()) {
    // Only the switch changes; the times and the rule for questions stay as they were loaded.
    hours.on = false;
  } else {
    auto start = clockMinutes(from), end = clockMinutes(to);
    if (!start || !end || (!through.empty() && through != "questions" && through != "nothing") ||
        !nothingMore(words, "quiet"))
      return say(L("quiet <from> <to> [questions|nothing], as quiet 22:00 08:00 questions; or quiet off."));
    // The start may be later than the end, as for a night: 22:00 to 08:00 is 1320 and 480. Leaving
    // out the third word lets questions through, as only "nothing" holds them back.
    hours = VornKit::QuietHours(true, *start, *end, through != "nothing");
  }
  // The new hours are told only once they are saved; a failed save says its error and ends here.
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
  // Not reached for the modes named above; it gives an empty line for a value outside them.
  return {};
}

void sound(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  if (word.empty()) return say(soundWords(chosenSoundMode(defaults)));
  // Taken without a test, so each word in the sound row of kAway has to be one that soundMode()
  // knows; add a mode there first.
  const auto mode = *VornKit::soundMode(word);  // the row lists only the modes
  // Stores the mode's raw value as a string, since chosenSoundMode reads anything but a string as
  // every sound.
  if (auto saved = defaults.set(kSoundModeKey, std::string(VornKit::rawValue(mode))); !saved)
    return say(L("Not saved: %@", {saved.error()}));
  say(soundWords(mode));
}

void speak(Commands& c, Words& words) {
  std::string word;
  words >> word;
  auto& defaults = c.port.model().defaults();
  // Stored as a boolean, the one type speaksFinished accepts; a word other than "on" stores false.
  if (!word.empty())
    if (auto saved = defaults.set(kSpeakFinishedKey, word == "on"); !saved)
      return say(L("Not saved: %@", {saved.error()}));
  // Read back from the preferences, so the answer tells what is stored, whether or not a word was
  // given.
  say(speaksFinished(defaults) ? L("A finished agent is said aloud, unless sounds are off or something silences them.")
                               : L("A finished agent is only shown, not said aloud."));
}

// The words in brackets do more than explain: sound relies on them to limit what reaches it. The
// away row spells out twenty minutes, while the command's own text works them out from
// AwayWatch::threshold, so a new threshold means new words here too.
const Command kAway[] = {
    {"away", "[minutes]",
     "what your agents did during your last absence (twenty minutes or more away), or in the last so many minutes",
     away},
    {"waiting", "[open <task>|dismiss]",
     "the tasks whose work isn't pushed yet: open one's commit, or dismiss the line", waiting},
    {"quiet", "[<from> <to> [questions|nothing]|off]",
     "the quiet hours, when nothing interrupts you (but questions, unless nothing)", quiet},
    {"sound", "[all|needs-you|off]", "which sounds the app plays", sound},
    {"speak", "[on|off]", "whether a finished agent is said aloud", speak},
};

}  // namespace

// The span points into a table that lasts as long as the program, so the caller may keep it.
std::span<const Command> awayCommands() { return kAway; }

void Away::tick(AppModel& model, Date now, std::chrono::seconds asleep) {
  // A gap of up to two seconds isn't taken for a sleep: clock readings cut to whole seconds, as in
  // suspendedSoFar, can differ by one with no sleep at all.
  if (asleep > std::chrono::seconds(2)) {
    // The sleep is dated back to its start and noted before the waking, and both before look()
    // judges the absence. Waking at 9:00 after 3600 seconds notes a sleep at 8:00.
    watch_.note(VornKit::AwayWatch::Signal::systemSlept, now - asleep);
    watch_.note(VornKit::AwayWatch::Signal::systemWoke, now);
    model.attentionModel().wokeUp(model.defaults());
  }
  const double idle = std::chrono::duration<double>(now - lastActive_).count();
  // look() gives the time the absence began. It is kept, so that away without a number can show
  // the same absence again later.
  if (auto began = watch_.look(now, idle)) {
    lastAbsence_ = *began;
    showAway(model, *began, phone, AwayAsk::greeting);
  }
}

void showAway(AppModel& model, VornShared::Date since, const VornKit::PhoneLink* phone, AwayAsk ask) {
  // The answers phones gave meanwhile, oldest first, by the room's clock in seconds.
  std::vector<VornShared::PhoneAnswerLog> answered;
  // Cut to whole seconds like the answers' times, so an answer in the very second the span began
  // still counts.
  const auto from = std::chrono::duration_cast<std::chrono::seconds>(since.time_since_epoch()).count();
  // Each answer goes in at the front, which turns the log's order round: answers at 30, 20 and 10
  // come out as 10, 20, 30. Without a phone link the list stays empty.
  if (phone)
    for (const auto& answer : phone->answers().get())
      if (answer.at >= from) answered.insert(answered.begin(), answer);
  // Holds the model weakly, so a waiting callback neither keeps it alive nor touches it once it is
  // gone. The start and the answers are copied in, because this function's own variables may have
  // ended by then.
  model.attentionModel().awaySummary(since, [weak = model.weak_from_this(), since, answered, ask](auto summary) {
    auto model = weak.lock();
    if (!model) return;
    // An answer from a phone set its agent working, which the summary holds.
    if (!summary && ask == AwayAsk::minutes)
      return say(
          L("Nothing happened in the last %@.",
            {AwayWords::duration(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - since).count())}));
    if (!summary) return say(L("Nothing happened while you were away."));
    // Only the greeting on return is also announced; a page asked for by command is just shown. A
    // missing summary has already returned above, so nothing is announced for an empty absence.
    if (ask == AwayAsk::greeting) {
      const auto waiting = static_cast<std::int64_t>(model->attentionModel().stillWaiting(*summary).size());
      model->announce.get()(AwayWords::spoken(*summary, waiting));
    }
    showPage(awayPage(*model, *summary, answered, ask));
  });
}

// On Linux CLOCK_BOOTTIME runs on while the machine is suspended and CLOCK_MONOTONIC doesn't, so
// their difference is all the time suspended since boot. One sleep is the growth between two
// readings.
std::chrono::seconds suspendedSoFar() {
  timespec boot{}, steady{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_MONOTONIC, &steady);
  // Fractions are dropped before subtracting, so the result can be a second out: 100.0 and 99.9
  // give 1, though they are only 0.1 apart.
  return std::chrono::seconds(boot.tv_sec - steady.tv_sec);
}

}  // namespace VornApp
