/*
 * Puts the state of the cloud machine, its projects, transfers and sign-ins into sentences in the
 * person's language. The functions keep no state: each builds its text from the values passed in
 * and the app's locale. Sentences come from L, dates and sizes from ICU, and messages carried by
 * an error go through CoreWords. Small helpers in the unnamed namespace supply the parts, such as
 * the amount sent or the reason of a failure, and the public functions choose among them by phase
 * or state.
 */
#include "vornkit/cloud/cloud_words.h"

#include "vornkit/agents/agent_kind.h"
#include "vornkit/helpers/plain_text.h"
#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace VornKit::CloudWords {

using VornShared::L;
using Machine = CloudStatus::Machine;
using Phase = CloudTransfer::Phase;

namespace {

// Takes the locale from the app's formats, so ICU's dates and numbers follow it and not ICU's own
// default.
icu::Locale shownLocale() { return icu::Locale(VornShared::Formats::locale().c_str()); }

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Seconds since 1970 in the long date style, without the time.
std::string longDate(std::int64_t seconds) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, shownLocale()));
  if (!format) return {};
  icu::UnicodeString out;
  // ICU counts dates in milliseconds, hence the factor of 1000.
  format->format(static_cast<UDate>(seconds) * 1000.0, out);
  return utf8(out);
}

// Formats an amount with its unit. `fractionDigits` is a maximum, so 1.0 with one digit shows as
// 1. A failure in ICU gives an empty string.
std::string measured(double amount, const icu::MeasureUnit& unit, UNumberUnitWidth width, int fractionDigits) {
  UErrorCode status = U_ZERO_ERROR;
  auto out = icu::number::NumberFormatter::withLocale(shownLocale())
                 .unit(unit)
                 .unitWidth(width)
                 .precision(icu::number::Precision::maxFraction(fractionDigits))
                 .formatDouble(amount, status)
                 .toString(status);
  return U_SUCCESS(status) ? utf8(out) : std::string();
}

std::string name(const std::string& kind) { return AgentKind::init(kind).name(); }

bool codex(const std::string& kind) { return kind == "codex"; }

std::string amount(const CloudTransfer& transfer) {
  // A total below 1 means there is none to show, so the text is the finished amount alone and not
  // "5 MB of 0 bytes".
  if (transfer.totalBytes < 1) return size(transfer.doneBytes);
  return L("%@ of %@", {size(transfer.doneBytes), size(transfer.totalBytes)});
}

// Names the most exact place known: the branch first, then the last part of the folder's path,
// else just this Mac.
std::string backOnMac(const CloudTransfer& transfer) {
  const auto& p = transfer.project;
  if (transfer.result && transfer.result->branch)
    return L("%@ is back as the branch %@.", {p, *transfer.result->branch});
  if (transfer.result && transfer.result->folder)
    return L("%@ is back in %@.", {p, PlainText::lastPathComponent(*transfer.result->folder)});
  return L("%@ is back on this Mac.", {p});
}

std::string transferFailed(const CloudTransfer& transfer) {
  const auto& p = transfer.project;
  bool toCloud = transfer.direction == CloudTransfer::Direction::toCloud;
  // A cancelled transfer is worded as stopped and not as a failure, and any message with it is
  // left out.
  if (transfer.error && transfer.error->code == "cancelled")
    return toCloud ? L("Stopped sending %@.", {p}) : L("Stopped bringing %@ back.", {p});
  // Without a message from the error, the reason says that nothing was changed.
  auto reason = transfer.error && transfer.error->message ? VornShared::CoreWords::say(*transfer.error->message)
                                                          : L("Nothing was changed.");
  return toCloud ? L("Couldn't send %@. %@", {p, reason}) : L("Couldn't bring %@ back. %@", {p, reason});
}

// The order matters: a missing agent is reported before its sign-in is looked at, and `lapsed`
// only tells apart agents that aren't signed in.
std::string agentSignIn(const CloudAgent& agent) {
  if (!agent.installed) return L("Not on Di duver yet");
  if (agent.signedIn) return agent.withKey() ? L("Signed in on Di duver, with an API key") : L("Signed in on Di duver");
  return agent.lapsed ? L("Signed out on Di duver") : L("Not signed in");
}

}  // namespace

// Cuts hours to a whole number, holding them within the range of the type, because casting NaN or
// a double outside that range is undefined in C++. 12.9 gives 12, NaN gives 0 and 1e30 gives the
// largest value.
std::int64_t whole(double hours) {
  if (std::isnan(hours)) return 0;
  // 2^63 as a double: the first value past the range.
  constexpr double past = 9223372036854775808.0;
  if (hours >= past) return std::numeric_limits<std::int64_t>::max();
  // Exactly -2^63 still fits the type, so this test is strict while the upper one isn't.
  if (hours < -past) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(hours);
}

std::string machine(Machine machine) {
  switch (machine) {
    case Machine::none:
      return L("Not set up");
    case Machine::settingUp:
    case Machine::notPaired:
      return L("Being set up\u2026");
    case Machine::ready:
      return L("Ready");
    case Machine::asleep:
      return L("Asleep");
    case Machine::waking:
      return L("Waking\u2026");
    case Machine::overHours:
      return L("Paused for the month");
    case Machine::ending:
      return L("Cancelled");
    case Machine::deleting:
      return L("Being deleted\u2026");
    case Machine::unreachable:
      return L("Can't be reached");
  }
  return {};
}

// The longer line under the machine's state. Where a date or city is missing, a sentence without
// it is used, so no gap shows in the text.
std::string machineDetail(const CloudStatus& status, VornShared::Date) {
  switch (status.machine) {
    case Machine::none:
      return L("Set up Di duver: it takes about a minute, once.");
    case Machine::settingUp:
      return L("Vorn is making Di duver. It takes about a minute, once.");
    case Machine::notPaired:
      return L("Vorn is pairing this Mac with Di duver.");
    case Machine::ready:
      if (auto city = region(status.region))
        return L("Agents work there with this Mac closed. In %@, in the EU.", {*city});
      return L("Agents work there with this Mac closed.");
    case Machine::asleep:
      return L(
          "Nothing is working there, so it sleeps. It wakes by itself when an agent, this Mac or your phone needs "
          "it.");
    case Machine::waking:
      return L("Starting up. It takes a few seconds.");
    case Machine::overHours:
      // Both the hours and the end of the period may be missing; this test is what allows both to
      // be read below.
      if (!status.hours || !status.hours->periodEnd)
        return L("It has used its 300 hours this month. Nothing on it is deleted.");
      return L("It has used its 300 hours this month. It's back on %@. Nothing on it is deleted.",
               {longDate(*status.hours->periodEnd)});
    case Machine::ending:
      if (!status.ends) return L("Vorn Cloud was cancelled. Bring back what you want to keep.");
      return L("Vorn Cloud was cancelled. Your files stay until %@: bring back what you want to keep.",
               {longDate(status.ends->deleteAt)});
    case Machine::deleting:
      return L("Everything on it is being deleted.");
    case Machine::unreachable:
      return L("Vorn's service can't be reached. Check your connection.");
  }
  return {};
}

// Knows three codes. An absent or other code gives none, and machineDetail then leaves the place
// out.
std::optional<std::string> region(const std::optional<std::string>& code) {
  if (code == "cdg") return "Paris";
  if (code == "ams") return "Amsterdam";
  if (code == "fra") return L("Frankfurt");
  return std::nullopt;
}

std::string hours(const CloudHours& hours) {
  // Used hours are rounded and the limit is cut: 12.6 used of 300.9 reads 13 of 300. Both pass
  // through `whole`, which keeps odd values from breaking the cast.
  return L("%lld of %lld hours this month", {whole(std::round(hours.used)), whole(std::trunc(hours.limit))});
}

// Writes a size in steps of 1000, not 1024. Below 1000 it is an exact count with the unit's full
// name; from there on it uses short units.
std::string size(std::int64_t bytes) {
  double value = static_cast<double>(bytes);
  if (std::fabs(value) < 1000) {
    UErrorCode status = U_ZERO_ERROR;
    auto out = icu::number::NumberFormatter::withLocale(shownLocale())
                   .unit(icu::MeasureUnit::getByte())
                   .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                   .formatInt(bytes, status)
                   .toString(status);
    // If ICU fails, the bare number is shown so that the size isn't lost.
    return U_SUCCESS(status) ? utf8(out) : std::to_string(bytes);
  }
  // Larger units show more fraction digits; a figure that rounds up to
  // 1000 moves on to the next unit.
  struct Unit {
    icu::MeasureUnit unit;
    int fractionDigits;
  };
  const Unit units[] = {{icu::MeasureUnit::getKilobyte(), 0},
                        {icu::MeasureUnit::getMegabyte(), 1},
                        {icu::MeasureUnit::getGigabyte(), 2},
                        {icu::MeasureUnit::getTerabyte(), 2},
                        {icu::MeasureUnit::getPetabyte(), 2}};
  for (auto unit = std::begin(units);; ++unit) {
    // Divides the unrounded value, so rounding in one unit doesn't carry into the next. 999,600
    // bytes is 999.6 kB, which rounds to 1000, so the loop goes on with 0.9996 and gives 1 MB.
    value /= 1000;
    double scale = std::pow(10.0, unit->fractionDigits);
    // Rounded here, before formatting, so the comparison with 1000 is made on the figure that is
    // shown. 1,250,000 bytes becomes 1.25 and then 1.3 MB.
    double rounded = std::round(value * scale) / scale;
    // The last unit takes whatever is left, so the loop ends there even for 1000 petabytes or
    // more.
    if (std::fabs(rounded) < 1000 || unit + 1 == std::end(units))
      return measured(rounded, unit->unit, UNUM_UNIT_WIDTH_SHORT, unit->fractionDigits);
  }
}

std::string project(const CloudProject& project) {
  std::vector<std::string> parts{size(project.sizeBytes), project.git() ? L("git project") : L("folder")};
  if (project.origin) parts.push_back(L("from %@", {project.origin->path}));
  // One agent has its own sentence for the singular; with none working, nothing is added.
  if (project.agents == 1) parts.push_back(L("1 agent working"));
  if (project.agents > 1) parts.push_back(L("%lld agents working", {project.agents}));
  return VornShared::joined(parts, " \u00b7 ");
}

// The promise depends on the kind of project: git work returns as a branch, a plain folder as a
// new folder beside the original.
std::string comesBack(const CloudProject& project) {
  if (project.git()) return L("Comes back as a new branch in the project on this Mac. Your work there isn't touched.");
  return L("Comes back into a new folder beside the original. Nothing is overwritten.");
}

// The phases name steps of the transfer, and the direction decides which side does them. Going up,
// this Mac uploads and the machine downloads; coming back it is the other way round. Amounts are
// therefore shown for uploading on the way up and for downloading on the way back, the parts this
// Mac takes a share in.
std::string transfer(const CloudTransfer& transfer) {
  const auto& p = transfer.project;
  bool toCloud = transfer.direction == CloudTransfer::Direction::toCloud;
  switch (transfer.phase) {
    case Phase::packing:
    case Phase::sealing:
      return toCloud ? L("Packing %@ to send\u2026", {p}) : L("Packing %@ on Di duver\u2026", {p});
    case Phase::uploading:
      return toCloud ? L("Sending %@ \u00b7 %@", {p, amount(transfer)}) : L("Packing %@ on Di duver\u2026", {p});
    case Phase::waiting:
      return L("%@ is ready to come back.", {p});
    case Phase::downloading:
      return toCloud ? L("Unpacking %@ on Di duver\u2026", {p})
                     : L("Bringing %@ back \u00b7 %@", {p, amount(transfer)});
    case Phase::opening:
    case Phase::unpacking:
      return toCloud ? L("Unpacking %@ on Di duver\u2026", {p}) : L("Putting %@ back on this Mac\u2026", {p});
    case Phase::starting:
      return L("Starting the agent in %@\u2026", {p});
    case Phase::done:
      // On the way back the text depends on the result, so backOnMac picks it.
      return toCloud ? L("%@ is on Di duver.", {p}) : backOnMac(transfer);
    case Phase::failed:
      return transferFailed(transfer);
  }
  return {};
}

// Looks for the most current news first: a sign-in under way, then one that failed, then the
// agent's own state. An agent the status doesn't list reads as not signed in.
std::string signIn(const std::string& kind, const std::optional<CloudStatus>& status) {
  // A single space, not an empty string, stands in until a status has been read.
  if (!status) return " ";
  if (auto running = status->signingIn(kind)) {
    switch (running->state) {
      case CloudSignIn::State::opening:
        return L("Opening the sign-in on Di duver\u2026");
      case CloudSignIn::State::waitingForUser:
        return running->asksCode ? L("Waiting for the code from Claude's page") : L("Waiting for you to sign in");
      case CloudSignIn::State::checking:
        return L("Checking the code\u2026");
      // Other states have no line of their own here and go on to the checks below.
      default:
        break;
    }
  }
  // The status holds one sign-in, so its kind is compared: a failure of another agent mustn't show
  // under this one.
  if (status->signIn && status->signIn->kind == kind && status->signIn->state == CloudSignIn::State::failed)
    return failure(*status->signIn);
  auto agent = status->agents.find(kind);
  if (agent == status->agents.end()) return L("Not signed in");
  return agentSignIn(agent->second);
}

// A message that came with the sign-in goes before the reason codes, and a reason not listed gets
// the general sentence.
std::string failure(const CloudSignIn& signIn) {
  if (signIn.message) return VornShared::CoreWords::say(*signIn.message);
  if (signIn.reason == "wrong_code") return L("That isn't the whole code. Copy all of it from the page.");
  if (signIn.reason == "code_refused") return L("Claude didn't accept that code. Start the sign-in again.");
  if (signIn.reason == "expired") return L("The sign-in waited too long. Start it again.");
  return L("The sign-in didn't finish. Try again.");
}

// beginInCloud refuses with this sentence when the status shows the agent as not signed in.
std::string needsSignIn(const std::string& kind) {
  return L("Sign %@ in on Di duver first, in Settings \u203a Vorn Cloud.", {name(kind)});
}

// Told by noteCloudChange at the moment an agent's sign-in lapses.
std::string signedOut(const std::string& kind) {
  return L("%@ signed out on Di duver. Sign in again in Settings \u203a Vorn Cloud.", {name(kind)});
}

// Kinds other than "codex" get the second text, so a new kind would need its own branch here.
// keyExplained divides them the same way.
std::string staysOnCloud(const std::string& kind) {
  if (codex(kind))
    return L(
        "Codex signs in on Di duver itself. The sign-in stays there: Vorn never sees it, and nothing is kept on "
        "this Mac.");
  return L(
      "Claude Code signs in on Di duver itself. The sign-in stays there: Vorn never sees it, and nothing is kept "
      "on this Mac.");
}

ClaudeSteps claudeSteps() {
  return {L("Open Claude's page, on this Mac or any device, and sign in with your Claude account."),
          L("Claude's page then shows a code. Paste it here, and Di duver finishes signing in.")};
}

std::string codexSteps(const CloudSignIn& signIn) {
  // The link and code can be used once the code has come; until then the text says that it is
  // being asked for.
  if (signIn.code) return L("Open this link on any device and type the code.");
  return L("Vorn is asking Codex on Di duver for a code\u2026");
}

std::string keyExplained(const std::string& kind) {
  if (codex(kind))
    return L("An OpenAI API key, billed by OpenAI for what Codex uses. It goes, encrypted, to Di duver only.");
  return L(
      "An Anthropic API key, billed by Anthropic for what Claude Code uses. It goes, encrypted, to Di duver only.");
}

std::string deleteWarning() {
  return L(
      "This deletes Di duver and everything on it: its projects and files, the agents' sign-ins and their "
      "sessions. It can't be undone. Bring back anything you want to keep first.");
}

std::string deleteProjectWarning(const std::string& name) {
  return L("Delete %@ from Di duver? Its files there are gone for good. Your Mac's copy isn't touched.", {name});
}

// Tells before the start whether something will be sent. A source that doesn't send is a project
// already on the machine, and without a source there is no line at all.
std::optional<std::string> goesTo(const std::string& kind, const std::optional<CloudSource>& source) {
  if (!source) return std::nullopt;
  if (!source->sends()) return L("%@ starts on Di duver in %@", {name(kind), source->projectName()});
  return L("Sends %@, then %@ starts there", {source->projectName(), name(kind)});
}

}  // namespace VornKit::CloudWords
