/*
 * Turns inbox entries, tabs, the banner and task recaps into lines of text with a look for each.
 * `listing` walks either the panel's groups or the window's sections and builds one block per
 * label, row or lone recap; a row's text comes from `entryLines`, which calls `questionLines` when
 * a question is what the agent waits on. State is read through the port, and nothing here changes
 * it. Text that comes from agents or tasks passes through the control code filter before it
 * leaves.
 */
#include "rows.h"

#include "base/utf8/utf8.h"
#include "vornkit/agents/agent_replies.h"
#include "vornkit/agents/talk_words.h"
#include "vornkit/agents/why_asking.h"
#include "vornkit/helpers/calendar.h"
#include "vornshared/models/live_step.h"
#include "vornshared/models/stuck.h"
#include "vornshared/words/app_language.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <fmt/format.h>

namespace VornApp {

using VornShared::L;

using Look = Line::Look;

namespace {

// The way into a Line for text this file didn't write itself: an escape sequence in an agent's
// title or command would otherwise reach the terminal as a control code. Labels made only of the
// app's own words may skip it.
Line clean(std::string text, Look look = Look::plain) { return {utf8::without_controls(text), look}; }

// Inside this function `L` is the risk level, hiding the lookup function of the same name. A level
// that is neither risky nor check is drawn as low.
Look lookOf(VornShared::Risk::Level level) {
  using L = VornShared::Risk::Level;
  return level == L::risky ? Look::risky : level == L::check ? Look::check : Look::low;
}

// A working agent's step, with how long its turn has run, stands for what
// it last reported doing.
std::string stateWords(const Entry& entry, VornShared::Date now) {
  // Needing the person outranks whatever state was reported, so neither step nor activity is added
  // then.
  if (entry.needsYou) return VornShared::L("needs you");
  std::string out = VornShared::L(VornShared::rawValue(entry.reported));
  // The live step comes first; when there is none, or it yields no line, the activity stands in,
  // and with neither the state's word is left alone.
  auto live = entry.step ? VornShared::LiveStep::line(entry, now, true) : std::nullopt;
  if (live) {
    out += " · " + *live;
  } else if (entry.activity) {
    out += " · " + *entry.activity;
  }
  return out;
}

// Joins the choices as key and label, three spaces apart, such as "1 Yes   3 Reply (with words)".
// A choice with no tick state gets no box; one that has it shows [x] or [ ], so unticked and not
// tickable stay distinct.
std::string choicesLine(const VornShared::Question& question) {
  std::string out;
  for (const auto& choice : question.choices) {
    if (!out.empty()) out += "   ";
    out += fmt::format("{} {}", choice.key, choice.label);
    if (choice.kind == VornShared::ChoiceKind::typed) out += VornShared::L(" (with words)");
    if (choice.ticked) out += *choice.ticked ? " [x]" : " [ ]";
  }
  return out;
}

}  // namespace

// The entry must have a question: it is dereferenced without a check here, and `entryLines` tests
// for it first. Lines are added to the end of `out`, after whatever the caller put there.
void questionLines(const Entry& entry, std::vector<Line>& out) {
  const auto& question = *entry.question;
  out.push_back(clean("  " + question.headline()));
  // A command can span several lines; each gets its own "$" so none is taken for the app's text.
  if (question.command)
    for (const auto& line : VornShared::CommandText::lines(*question.command)) out.push_back(clean("    $ " + line));
  if (question.file) out.push_back(clean("    " + VornShared::L("file: %@", {*question.file})));
  // The level sets the colour and the source sets the closing words, so the person can tell a
  // rating by rules from one by the model.
  if (question.risk)
    out.push_back(clean(
        "  " +
            VornShared::L(question.risk->source == VornShared::Risk::Source::rules ? "%@: %@ (rated by the rules)"
                                                                                   : "%@: %@ (rated by the model)",
                          {VornShared::words(question.risk->level), VornShared::CoreWords::say(question.risk->reason)}),
        lookOf(question.risk->level)));
  if (question.explain) {
    const auto& words = question.explain->words({VornShared::AppLanguage::showing()});
    out.push_back(clean("  " + VornShared::L("What it does: %@", {words.what})));
    if (words.why) out.push_back(clean("  " + VornShared::L("Why: %@", {*words.why})));
  }
  // The question's own English detail leads only on an English screen.
  auto why = VornKit::WhyAsking::sentence(entry, std::chrono::system_clock::now(), VornKit::Calendar::current(),
                                          VornShared::AppLanguage::showing() == "en");
  if (why) out.push_back(clean("  " + why->text, Look::quiet));
  // The choices are still listed after this hint.
  if (question.confidence == VornShared::Confidence::unsure)
    out.push_back(clean("  " + VornShared::L("Not read for sure: answer it in its terminal."), Look::quiet));
  out.push_back(clean("  " + choicesLine(question), Look::label));
}

// Puts the lines in a fixed order: head, the note on an agent that rarely asks, the one thing it
// waits on, then talk, held answer and refusal. The last three are independent of each other and
// can all appear.
std::vector<Line> entryLines(const Port& port, const Entry& entry, bool selected, const HeldKeys& keys) {
  std::vector<Line> out;
  std::string head =
      fmt::format("{} {}  ({})  {}", selected ? "▶" : " ", shownName(entry), VornKit::InboxScope::kindName(entry.kind),
                  stateWords(entry, port.model().clock()->wall()));
  // A title equal to the shown name is left out, so the head doesn't say it twice.
  if (entry.title && *entry.title != shownName(entry)) head += "  · " + *entry.title;
  if (entry.asksRarely) head += "  · " + VornShared::StuckWords::tag(*entry.asksRarely);
  out.push_back(clean(head, Look::name));
  if (entry.asksRarely) out.push_back(clean("  " + VornShared::StuckWords::note(*entry.asksRarely), Look::quiet));
  const auto& agents = port.model().agentsModel();
  // The first match wins: a waiting talk request hides the entry's question, and a question shows
  // only while the entry needs the person. The terminal hint is last, for when none of the others
  // applies.
  if (auto request = agents.waitingRequest(entry))
    out.push_back(
        clean("  " + VornShared::L("%@: %@ · talk send %lld or talk decline %lld",
                                   {VornKit::TalkWords::title(*request), request->text, request->id, request->id}),
              Look::check));
  else if (entry.question && entry.needsYou)
    questionLines(entry, out);
  else if (VornKit::waitsForReply(entry))
    out.push_back(clean("  " + VornKit::ReplyWords::line(*entry.waitingReply)));
  else if (agents.needsTerminal(entry))
    out.push_back(
        clean("  " + VornShared::L("It needs you in its terminal: Vorn can't read what it asks."), Look::quiet));
  if (auto talking = agents.talking(entry))
    out.push_back(
        clean("  " + VornShared::L("Talking with %@ · %@", {talking->second, VornKit::TalkWords::tail(talking->first)}),
              Look::quiet));
  // The undo key's name is looked up in the person's language; the send key's is printed as given.
  if (auto held = port.held(entry))
    out.push_back(clean("  " + VornShared::L("Held: %@ · %@ undoes, %@ sends it now",
                                             {held->line(), VornShared::L(keys.undo), keys.sendNow}),
                        Look::held));
  if (auto refusal = port.refusal(entry)) out.push_back(clean("  " + *refusal, Look::refused));
  return out;
}

// Each case has its own whole template, so "(failed)" is translated as part of its sentence.
Line recapLine(const VornShared::TaskRecap& recap) {
  return clean("  " + VornShared::L(recap.failed ? "task %@: %@ (failed)" : "task %@: %@", {recap.taskId, recap.line}),
               Look::quiet);
}

// For number 1, title T and count 3 the open tab reads "[1 T (3)]" and a closed one " 1 T (3) ";
// the spaces stand in for the brackets, so switching tabs doesn't shift the line.
std::string tabsLine(const Port& port, const Window& window) {
  if (window.panel) return VornShared::L("Panel: every row by project (P or panel again: the window)");
  auto rows = port.rows();
  std::string out;
  for (auto tab : VornKit::inboxTabs) {
    const bool on = tab == window.scope.tab;
    // The agents the tab holds: a question listed under every tab counts only under its own.
    out += fmt::format("{}{} {} ({}){} ", on ? "[" : " ", VornKit::number(tab), VornKit::title(tab),
                       VornKit::InboxLayout::count(rows, tab), on ? "]" : " ");
  }
  auto kinds = VornKit::InboxLayout::kinds(rows, window.scope.tab);
  // A chosen kind keeps the list visible even when the kinds alone wouldn't call for it, so the
  // person can see that a filter is on. The star marks the chosen one.
  if (VornKit::InboxLayout::showsFilter(kinds) || window.scope.kind) {
    out += "  " + VornShared::L("kinds:");
    for (const auto& kind : kinds)
      out += fmt::format(" {}{} {}", kind.name == window.scope.kind ? "*" : "", kind.name, kind.count);
  }
  return utf8::without_controls(out);
}

// None when there is no banner; the key hint is added only when the banner has an action.
std::optional<std::string> bannerLine(const Port& port) {
  auto banner = port.banner();
  if (!banner) return std::nullopt;
  return utf8::without_controls(banner->message +
                                (banner->action ? " [b: " + VornKit::title(*banner->action) + "]" : ""));
}

// Row blocks carry their entry's id, while labels and separate recaps carry none, which is how a
// caller tells them apart. In panel mode `shown` isn't used.
std::vector<Block> listing(const Port& port, const Window& window, const VornKit::InboxShown& shown,
                           const HeldKeys& keys) {
  std::vector<Block> out;
  const auto selection = port.selection();
  auto row = [&](const Entry& entry) {
    out.push_back({entry.id(), entryLines(port, entry, selection == entry.id(), keys)});
  };
  if (window.panel) {
    // The panel: each project's rows with their agents' tasks, then the tasks of no listed agent.
    const auto& inbox = port.model().inboxModel();
    for (const auto& group : inbox.groups()) {
      // The name falls back from the project to the group's id; an empty name becomes "Other
      // agents".
      const std::string name = group.conductor ? "Conductor" : group.project.value_or(group.id());
      out.push_back(
          {std::nullopt,
           {clean(fmt::format("{} · {}", name.empty() ? VornShared::L("Other agents") : name, group.entries.size()),
                  Look::label)}});
      for (const auto& entry : group.entries) {
        row(entry);
        // Must follow `row(entry)`: the recaps join the block it just added, so an agent and its
        // tasks stay one block.
        for (const auto& recap : inbox.recaps(entry)) out.back().lines.push_back(recapLine(recap));
      }
    }
    auto lone = inbox.loneRecaps();
    if (!lone.empty()) out.push_back({std::nullopt, {{L("Tasks"), Look::label}}});
    for (const auto& recap : lone) out.push_back({std::nullopt, {recapLine(recap)}});
    return out;
  }
  if (!shown.conducted.empty()) out.push_back({std::nullopt, {{L("Conductor"), Look::label}}});
  for (const auto& entry : shown.conducted) row(entry);
  for (const auto& section : shown.sections) {
    out.push_back({std::nullopt, {clean(VornKit::InboxLayout::label(section), Look::label)}});
    for (const auto& entry : section.entries) row(entry);
    for (const auto& recap : section.recaps) out.push_back({std::nullopt, {recapLine(recap)}});
    // Without quiet agents there is nothing to show or count, so the section ends here. Otherwise
    // they are listed in full or folded into one line with their number.
    if (section.quiet.empty()) continue;
    if (window.showingQuiet)
      for (const auto& entry : section.quiet) row(entry);
    else
      out.push_back({std::nullopt,
                     {clean("  " + VornKit::InboxLayout::quietLine(static_cast<long long>(section.quiet.size())) +
                                VornShared::L(" (i shows them)"),
                            Look::quiet)}});
  }
  return out;
}

}  // namespace VornApp
