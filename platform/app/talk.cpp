/*
 * Shows the agents' talk book as a page and turns typed words into actions on its messages,
 * threads, notes and allowed pairs. The bare command fetches the settings and then the book, since
 * the page needs both; any other word picks a row of the action table. The handlers check their
 * words first, tell a usage line themselves when something is missing, and otherwise call the
 * agents model, whose reply is said when it arrives. Replies that need the model again hold it
 * weakly. Separately, the notices compare each new inbox with what they have tracked and say which
 * messages arrived and which threads ended.
 */
#include "talk.h"

#include "say.h"

#include "vornkit/settings/vorn_settings.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <chrono>
#include <map>

namespace VornApp {

using VornKit::AppModel;
using VornShared::L;
using VornShared::TalkMessage;
using VornShared::TalkThread;
namespace TalkWords = VornKit::TalkWords;

namespace {

VornShared::Date now() { return std::chrono::system_clock::now(); }

// Takes seconds since the epoch and gives the local time of day with both parts padded to two
// digits, such as 09:05. The date is not shown.
std::string clockText(std::uint64_t at) {
  const auto time = static_cast<std::time_t>(at);
  std::tm local{};
  // Fills the caller's own struct, where plain localtime would share a static one.
  localtime_r(&time, &local);
  return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

// Gives a copy, so the result stays valid when the inbox is replaced. None means either that no
// inbox has been read yet or that no entry has this target.
std::optional<VornShared::Entry> entryOf(const AppModel& model, const std::string& target) {
  if (const auto& inbox = model.inbox.get())
    for (const auto& entry : inbox->entries)
      if (entry.target == target) return entry;
  return std::nullopt;
}

std::string withoutLeadingDot(std::string text) {
  constexpr std::string_view dot = "\u00b7 ";
  // Erases by the length in bytes, not characters: in UTF-8 the dot takes two bytes and the space
  // one, so three go. Dots further on stay, as they separate the parts.
  if (text.starts_with(dot)) text.erase(0, dot.size());
  return text;
}

// The message and how it reaches its receiver, as it waits for the person.
std::vector<Line> messageLines(const AppModel& model, const TalkMessage& message,
                               const VornKit::VornSettings& settings) {
  // Both levels above asking every time let replies through, so the test is against that one
  // level.
  const bool repliesFree = settings.talkLevel != VornShared::TalkLevel::askEveryTime;
  std::vector<Line> out{
      {fmt::format("  #{} {} · {}", message.id, TalkWords::title(message), TalkWords::subtitle(message, now())),
       Line::Look::name},
      {"    " + message.text},
      // On a line of its own the meta needs no separator before it.
      {"    " + withoutLeadingDot(TalkWords::meta(message, clockText(message.at))), Line::Look::quiet}};
  // Only a waiting message still has a delivery to describe, so a decided one stops at the three
  // lines above.
  if (message.status == TalkMessage::Status::waiting) {
    out.push_back({"    " + TalkWords::when(message, entryOf(model, message.to.name), repliesFree)});
    // Compared with true so that an unset claim gives no warning.
    if (message.claimedApproval == true) out.push_back({"    " + TalkMessage::claimWarning(), Line::Look::risky});
  }
  return out;
}

// The thread's newest message, if it has one.
const TalkMessage* lastMessage(const TalkThread& thread, const std::vector<TalkMessage>& messages) {
  // Takes the last match in list order without comparing times, so it relies on the messages
  // running from oldest to newest. The pointer leads into the caller's vector and is valid only as
  // long as that is unchanged; null means the thread has no message.
  const TalkMessage* last = nullptr;
  for (const auto& message : messages)
    if (message.thread == thread.id) last = &message;
  return last;
}

// What became of a message the person or the rules decided; none while it waits.
std::optional<std::string> fate(const TalkMessage& message) {
  // Has no default case, so a compiler that warns about unhandled enumerators points here when a
  // status is added.
  switch (message.status) {
    case TalkMessage::Status::waiting:
      return std::nullopt;
    case TalkMessage::Status::declined:
      return L("#%lld was declined: %@ didn't get it.", {message.id, message.to.name});
    case TalkMessage::Status::approved:
      return L("#%lld is sent: %@ gets it when it's free.", {message.id, message.to.name});
    case TalkMessage::Status::delivered:
    // Delivered and read are told alike: either way the message got there.
    case TalkMessage::Status::read:
      return L("#%lld reached %@.", {message.id, message.to.name});
  }
  return std::nullopt;
}

std::vector<Line> threadLines(const TalkThread& thread, const std::vector<TalkMessage>& messages,
                              const VornKit::VornSettings& settings) {
  std::vector<Line> out{{fmt::format("  {}: {}", thread.id, TalkWords::summary(thread)), Line::Look::name}};
  // A thread with an outcome is over, so it gets that one line and neither turns nor a message's
  // fate.
  if (auto outcome = TalkWords::outcome(thread)) {
    out.push_back({"    " + *outcome});
    return out;
  }
  // A stopped or paused thread says so; otherwise its newest message's fate follows the turns.
  const auto* last = thread.stopped == true || thread.paused ? nullptr : lastMessage(thread, messages);
  // A declined message ends the exchange: no turn of it is to come.
  if (!last || last->status != TalkMessage::Status::declined)
    out.push_back({"    " + TalkWords::turns(thread, settings.talkTurns)});
  // The fate is left out when no message was picked above or the newest still waits. If the newest
  // one, say #12, was declined, the turns are skipped and this is the only line under the summary.
  if (auto said = last ? fate(*last) : std::nullopt) out.push_back({"    " + *said, Line::Look::quiet});
  return out;
}

// The book as a page, beginning with what waits for the person; the first
// time, with what agents talking means at the level set (none: not read).
void showBook(AppModel& model, const VornShared::TalkBook& book, const VornKit::VornSettings& settings,
              std::optional<VornShared::TalkLevel> level) {
  std::vector<Line> page;
  // The introduction is marked as shown as soon as it is on the page, so the next listing goes
  // without it.
  if (VornKit::TalkIntro::due(model.defaults())) {
    page.push_back({VornKit::TalkIntro::words(level), Line::Look::quiet});
    VornKit::TalkIntro::shown(model.defaults());
  }
  // Only a remark: the book is still listed below, as it may hold messages and threads from
  // before.
  if (!settings.agentsTalk) page.push_back({L("Agents talking is off (settings).")});
  page.push_back({L("Waiting for you"), Line::Look::heading});
  std::size_t waiting = 0;
  // The increment sits in the condition on purpose: it runs only for waiting messages, and being a
  // pre-increment it is at least 1 and so counts as true. A post-increment would give 0 for the
  // first one and skip it.
  for (const auto& message : book.messages)
    if (message.status == TalkMessage::Status::waiting && ++waiting)
      std::ranges::move(messageLines(model, message, settings), std::back_inserter(page));
  if (waiting == 0) page.push_back({"  " + L("Nothing.")});
  page.push_back({L("Threads"), Line::Look::heading});
  // Dismissed threads and those that fold by now are left out, but the heading above stays even if
  // none remain.
  for (const auto& thread : book.threads)
    if (thread.dismissed != true && !TalkWords::folds(thread, now()))
      std::ranges::move(threadLines(thread, book.messages, settings), std::back_inserter(page));
  // Unlike the two sections above, notes and allowed pairs get a heading only when there are some.
  if (!book.notes.empty()) page.push_back({L("Notes"), Line::Look::heading});
  for (const auto& note : book.notes)
    page.push_back({fmt::format("  {} ({}, {}): {}", note.topic, note.mine() ? L("you") : note.from,
                                TalkWords::ago(note.at, now()), note.text)});
  if (!book.allowed.empty()) page.push_back({L("Allowed without asking you"), Line::Look::heading});
  for (const auto& pair : book.allowed) page.push_back({fmt::format("  {} → {}", pair.from.name, pair.to.name)});
  showPage(std::move(page));
}

void list(AppModel& model) {
  // The book is asked for inside this reply, because the page needs the talk level and the turns
  // limit along with it.
  model.settingsModel().settings([weak = model.weak_from_this()](auto settings) {
    auto model = weak.lock();
    if (!model) return;
    // Failed settings don't stop the listing: default ones stand in for the page.
    auto shown = settings ? *settings : VornKit::VornSettings{};
    // Kept apart from the defaults, so that the introduction doesn't present a default level as
    // the one that is set.
    auto level = settings ? std::optional(settings->talkLevel) : std::nullopt;
    // Locked anew in this second reply, since the model may have gone between the two.
    model->agentsModel().talkBook([weak, shown, level](auto book) {
      auto model = weak.lock();
      if (!model) return;
      if (!book) return say(L("No talk book: %@", {book.error().errorDescription()}));
      showBook(*model, *book, shown, level);
    });
  });
}

// What a talk action did: `done` once the service took it, else its refusal.
template <class T>
std::function<void(AppModel::Outcome<T>)> saying(std::string done) {
  // The text is moved into the callback, which runs after the caller's strings are gone. T can't
  // be deduced from a string, so callers name the reply's type.
  return [done = std::move(done)](const AppModel::Outcome<T>& got) {
    say(got ? done : L("Not done: %@", {got.error().errorDescription()}));
  };
}

std::optional<std::uint64_t> messageId(Words& words) {
  std::string word;
  words >> word;
  // Lets the number be typed as it is listed: “#17” and “17” both give 17.
  if (word.starts_with('#')) word.erase(0, 1);
  auto id = number(word);
  // The complaint is said here, so a caller that gets none just returns.
  if (!id) say(L("Which message? Give its number as talk lists it (#17 or 17)."));
  return id;
}

// Takes the four words its wrappers pass. Every check comes before the one call at the end, so a
// half-typed action changes nothing.
void decide(AppModel& model, Words& words, const std::string& how) {
  auto id = messageId(words);
  if (!id) return;
  using D = VornShared::TalkDecision;
  D decision;
  if (how == "send") {
    decision.value = D::send{};
  } else if (how == "decline") {
    decision.value = D::decline{};
  } else if (how == "edit") {
    // Everything after the number is the new text, so it needs no quotes.
    auto text = rest(words);
    if (text.empty()) return say(L("talk edit <message> <new words>: give the words it should say instead."));
    decision.value = D::edit{text};
  } else {
    std::string back;
    words >> back;
    // A misspelt second word is refused and not ignored, as it would otherwise allow one direction
    // where two were meant.
    if (!back.empty() && back != "back")
      return say(L("talk always <message> [back]: “back” allows the other way too."));
    // At this point the word is either empty or “back”, so not being empty is enough to mean both
    // ways.
    decision.value = D::always{!back.empty()};
  }
  // Looked up with `at`, which throws for a missing key: a new word in the branches above needs
  // its sentence here too.
  const std::map<std::string, std::string> done{{"send", L("Sent.")},
                                                {"decline", L("Declined.")},
                                                {"edit", L("Sent as you wrote it.")},
                                                {"always", L("Sent, and allowed from now on.")}};
  model.agentsModel().decide(*id, decision, saying<VornKit::Ignored>(done.at(how)));
}

std::optional<std::string> threadId(Words& words, std::string_view action) {
  std::string thread;
  // A failed read leaves the string empty, and that is what the next line turns into none after
  // the usage has been said.
  if (!(words >> thread)) say(L("talk %@ <thread>: the thread's id as talk lists it.", {action}));
  return thread.empty() ? std::nullopt : std::optional(thread);
}

// Whom the agent may ask: the other agents in Vorn's terminals.
void askable(const AppModel& model, const std::string& from) {
  auto entry = entryOf(model, from);
  if (!entry) return say(L("No agent “%@” is listed.", {from}));
  std::string names;
  // Lists targets and not display names, as those are what `talk ask` takes.
  for (const auto& other : model.agentsModel().askable(*entry)) names += (names.empty() ? "" : ", ") + other.target;
  say(names.empty() ? L("%@ has no one to ask: only agents in Vorn's terminals ask each other.", {from})
                    : L("%@ can ask %@.", {from, names}));
}

// A refusal for an agent that isn't there, said as the one this app doesn't list.
std::optional<std::string> unknownAgent(const AppModel& model, const VornShared::CoreError& error,
                                        std::initializer_list<std::string> names) {
  const auto* refused = std::get_if<VornShared::CoreError::refused>(&error.value);
  // Other refusals, and errors that aren't refusals, give none here, and the caller then says the
  // error in its own words.
  if (!refused || refused->code != "no_agent") return std::nullopt;
  // Names the first one not in the inbox, so for an asking and an asked agent both unknown it is
  // the asking one.
  for (const auto& name : names)
    if (!entryOf(model, name)) return L("No agent “%@” is listed.", {name});
  return std::nullopt;
}

void ask(AppModel& model, Words& words) {
  std::string from, to;
  words >> from >> to;
  auto text = rest(words);
  // Has to come before the check for empty text: “talk ask a” has no text either, but it asks whom
  // a may ask. With no words at all `from` is empty too, and the usage line below answers.
  if (!from.empty() && to.empty()) return askable(model, from);
  if (text.empty()) return say(L("talk ask <from> <to> <words>: the agent asking, the agent asked, and the question."));
  model.agentsModel().askAgent(from, to, text,
                               [weak = model.weak_from_this(), from, to](const AppModel::Outcome<std::string>& thread) {
                                 if (thread) return say(L("Asked %@ (thread %@).", {to, *thread}));
                                 auto model = weak.lock();
                                 // If the model has gone there is no inbox to look the names up
                                 // in, and the error's own description is said.
                                 auto unknown = model ? unknownAgent(*model, thread.error(), {from, to}) : std::nullopt;
                                 say(L("Not asked: %@", {unknown.value_or(thread.error().errorDescription())}));
                               });
}

void revoke(AppModel& model, Words& words) {
  std::string from, to;
  words >> from >> to;
  if (to.empty()) return say(L("talk revoke <from> <to>: the pair as talk lists it under Allowed."));
  // Reads the book first because the revoke call takes the pair as the book holds it, while only
  // two names were typed.
  model.agentsModel().talkBook([weak = model.weak_from_this(), from, to](auto book) {
    auto model = weak.lock();
    if (!model) return;
    if (!book) return say(L("No talk book: %@", {book.error().errorDescription()}));
    for (const auto& pair : book->allowed)
      if (pair.from.name == from && pair.to.name == to)
        return model->agentsModel().revoke(
            pair, saying<VornKit::Ignored>(L("%@ asks you first again before it messages %@.", {from, to})));
    say(L("%@ → %@ isn't allowed without asking you.", {from, to}));
  });
}

void note(AppModel& model, Words& words) {
  std::string topic;
  words >> topic;
  auto text = rest(words);
  // Covers a missing topic as well, since then no words are left for the text either.
  if (text.empty()) return say(L("talk note <topic> <words>: a note every agent can read under that topic."));
  model.agentsModel().addNote(topic, text, saying<VornKit::Ignored>(L("Noted.")));
}

// These wrappers give the action table its signature: the comma runs the void function and then
// yields true, even when the words were refused, as the refusal has been said by then.
bool talkSend(Commands& c, Words& words) { return decide(c.port.model(), words, "send"), true; }
bool talkDecline(Commands& c, Words& words) { return decide(c.port.model(), words, "decline"), true; }
bool talkEdit(Commands& c, Words& words) { return decide(c.port.model(), words, "edit"), true; }
bool talkAlways(Commands& c, Words& words) { return decide(c.port.model(), words, "always"), true; }
bool talkAsk(Commands& c, Words& words) { return ask(c.port.model(), words), true; }
bool talkRevoke(Commands& c, Words& words) { return revoke(c.port.model(), words), true; }
bool talkNote(Commands& c, Words& words) { return note(c.port.model(), words), true; }

// Acts on the thread the next word names as `act` does, saying `done` once the service took it.
bool onThread(Commands& c, Words& words, std::string_view action,
              void (VornKit::AgentsModel::*act)(const std::string&,
                                                std::function<void(AppModel::Outcome<VornKit::Ignored>)>),
              std::string done) {
  if (auto thread = threadId(words, action))
    (c.port.model().agentsModel().*act)(*thread, saying<VornKit::Ignored>(done));
  return true;
}

bool talkStop(Commands& c, Words& words) {
  return onThread(c, words, "stop", &VornKit::AgentsModel::stopThread, L("Stopped."));
}
bool talkResume(Commands& c, Words& words) {
  return onThread(c, words, "resume", &VornKit::AgentsModel::resumeThread, L("Going on."));
}
bool talkDismiss(Commands& c, Words& words) {
  return onThread(c, words, "dismiss", &VornKit::AgentsModel::dismissThread, L("Dismissed."));
}

bool talkClear(Commands& c, Words&) {
  c.port.model().agentsModel().clearTalk(
      saying<VornKit::Ignored>(L("The threads, messages and notes are cleared; the allowed pairs stay.")));
  return true;
}

// Serves both `runAction` and the command's own row below, so an action added here appears in
// both.
const Action kActions[] = {
    {"send", "<message>", "let the waiting message go", talkSend},
    {"decline", "<message>", "don't pass it on", talkDecline},
    {"edit", "<message> <words>", "send these words instead", talkEdit},
    {"always", "<message> [back]", "send it, and let this agent message that one freely (back: both ways)", talkAlways},
    {"ask", "<from> [<to> <words>]", "one agent asks another, from you (alone: whom it may ask)", talkAsk},
    {"stop", "<thread>", "stop the thread", talkStop},
    {"resume", "<thread>", "let a stopped or paused thread go on", talkResume},
    {"dismiss", "<thread>", "fold the thread away", talkDismiss},
    {"revoke", "<from> <to>", "ask you first again for that pair", talkRevoke},
    {"note", "<topic> <words>", "a note for every agent under that topic", talkNote},
    {"clear", "", "empty the talk book", talkClear},
};

void talk(Commands& c, Words& words) {
  // Skips blanks to see whether a word follows, so “talk” with trailing spaces still lists the
  // book. A word that follows is left unread for `runAction`.
  if ((words >> std::ws).eof()) return list(c.port.model());
  runAction(c, "talk", kActions, words);
}

const Command kTalk[] = {
    {"talk", "[action]", "the agents' conversations: what waits for you, the threads, notes and allowed pairs", talk,
     kActions},
};

}  // namespace

std::span<const Command> talkCommands() { return kTalk; }

void TalkNotices::after(const AppModel& model) {
  const auto& inbox = model.inbox.get();
  // Without an inbox, or with one that carries no talk, the trackers aren't touched.
  if (!inbox || !inbox->talk) return;
  // Said whatever the quiet hours are: the silence below holds back only the endings. The number
  // is passed twice, once for each command in the sentence.
  for (const auto& message : arrived.arrived(inbox->talk->waiting))
    say(L("%@: %@ (:talk send %lld or :talk decline %lld)",
          {TalkWords::title(message), message.text, message.id, message.id}));
  auto ended = endings.ended(inbox->talk->threads);
  if (ended.empty()) return;  // the quiet hours are read from the preferences only for news
  const auto at = now();
  const VornKit::SoundSilence silence{
      .quiet = VornKit::QuietHours::chosen(model.defaults()).now(at, VornKit::Calendar::current())};
  if (!VornKit::TalkEndings::shows(silence)) return;
  // An ended thread without an outcome to tell is passed over.
  for (const auto& thread : ended)
    if (auto outcome = TalkWords::outcome(thread)) say(*outcome);
}

}  // namespace VornApp
