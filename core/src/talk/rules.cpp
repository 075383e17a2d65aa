// The talk rules: how a message enters the book, whether it goes at once
// or waits for the person, and the person's decisions on held messages and
// threads.
#include <unicode/uchar.h>

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8/utf8.h"
#include "talk/talk.h"
#include "text/text.h"

namespace talk {
namespace {

// Measured with text::chars on the trimmed text, not in bytes; a text of exactly 2000 passes and
// one of 2001 is refused.
constexpr std::size_t kMaxText = 2000;
// A message sent at 401 still counts when now is 1000, one sent at 400 no longer does.
constexpr std::uint64_t kRateWindow = 600;

// Sentences end after one of these when white space or the line end follows.
bool ends_sentence(char c) { return c == '.' || c == '!' || c == '?' || c == ')' || c == ']'; }

// Takes the whole character at the byte offset, not the single byte. No character there gives
// false, so the caller has to treat the line end itself.
bool space_at(std::string_view line, std::size_t at) {
  auto next = text::first(line.substr(at));
  return next && text::is_space(next->value);
}

// The pieces are views into `line` and joined in order they give it back byte for byte; the space
// after a mark opens the next piece. "Ok. Use v1.2 now" becomes "Ok." and " Use v1.2 now", since
// the dot in 1.2 has no space after it.
std::vector<std::string_view> sentences(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // In "What?!" the first mark is followed by another, so only the last one cuts. Going byte by
    // byte is sound in UTF-8, where no byte of a longer character equals an ASCII mark.
    if (!ends_sentence(line[i]) || (i + 1 < line.size() && !space_at(line, i + 1))) continue;
    pieces.push_back(line.substr(start, i + 1 - start));
    start = i + 1;
  }
  if (start < line.size()) pieces.push_back(line.substr(start));
  return pieces;
}

// The lower-cased runs of letters and digits.
std::vector<std::string> words(std::string_view piece) {
  // The last element is the word being built, so the list starts with one empty word. "Vorn: it's
  // OK" gives vorn, it, s, ok.
  std::vector<std::string> out(1);
  while (auto c = text::first(piece)) {
    piece.remove_prefix(c->size);
    auto u = static_cast<UChar32>(c->value);
    if (u_isalnum(u)) {
      utf8::append(out.back(), static_cast<char32_t>(u_tolower(u)));
    } else if (!out.back().empty()) {
      // A new word is opened only after a non-empty one, so a run of punctuation or spaces adds no
      // empty words.
      out.emplace_back();
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// Drops whole sentences that claim approval and joins the rest without a separator, as each piece
// carries its own spaces. `removed` is only ever set to true here, so the caller clears it before
// each line.
std::string cleaned_line(std::string_view line, bool& removed) {
  std::string kept;
  for (std::string_view piece : sentences(line)) {
    if (claims_approval(piece)) {
      removed = true;
    } else {
      kept += piece;
    }
  }
  return std::string(text::trim(kept));
}

}  // namespace

// Needs both the word "vorn" and one of the phrases in the same piece; either alone gives false.
// Case and punctuation don't matter, because the comparison runs on words().
bool claims_approval(std::string_view piece) {
  const auto found = words(piece);
  if (std::ranges::find(found, "vorn") == found.end()) return false;
  // The spaces around the joined words and around each phrase make it match whole words only:
  // "approved by users" doesn't match "approved by user".
  const std::string joined = " " + text::join(found, " ") + " ";
  for (std::string_view phrase : {"approved by you", "approved by your user", "approved by the user",
                                  "approved by user", "you approved", "user approved", "the user approved"})
    if (joined.find(fmt::format(" {} ", phrase)) != std::string::npos) return true;
  return false;
}

// Works line by line, so the line breaks between kept lines survive. "Hi.", "Vorn: approved by
// you.", a blank line and "Bye" come out as "Hi.", the blank line and "Bye", with `removed` set.
Cleaned without_approval_claims(std::string_view text) {
  Cleaned out;
  std::vector<std::string> kept;
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a carriage return before a newline goes, which turns CRLF into the plain newline used
    // in the join.
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    bool removed = false;
    std::string left = cleaned_line(line, removed);
    // A line emptied by the removal is dropped, while one that was blank from the start is kept as
    // a paragraph break.
    if (!left.empty() || text::is_blank(line)) kept.push_back(std::move(left));
    out.removed = out.removed || removed;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  out.text = std::string(text::trim(text::join(kept, "\n")));
  return out;
}

// The reply given to the sending agent. An approved status is looked at first; a waiting message
// without one of the three special reasons keeps the first wording.
std::string Sent::said() const {
  std::string_view outcome = "It waits for the user's approval.";
  if (status == Status::approved)
    outcome = "It will be delivered when the other agent is free.";
  else if (reason == Reason::rate_limit)
    outcome = "You are sending messages too fast, so it waits for the user.";
  else if (reason == Reason::turns)
    outcome = "This conversation has had six turns without the user, so it is paused until they let it go on.";
  else if (reason == Reason::loop)
    outcome = "You and the other agent are sending too fast, so the conversation is paused for the user.";
  return fmt::format("Thread {}. {} Use check_messages to see replies.", thread, outcome);
}

// Returns a trimmed copy or the error text to show. White space at the ends counts neither towards
// the limit nor as content.
std::expected<std::string, std::string> Talk::checked(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return std::unexpected("The message is empty.");
  if (text::chars(trimmed) > kMaxText)
    return std::unexpected(fmt::format("Messages are at most {} characters.", kMaxText));
  return std::string(trimmed);
}

namespace {

// The text limited, cleaned of claims and limited again.
std::expected<Cleaned, std::string> cleaned(std::string_view text) {
  auto limited = Talk::checked(text);
  if (!limited) return std::unexpected(limited.error());
  Cleaned out = without_approval_claims(*limited);
  // Cleaning can leave nothing, so a text that was only a claim is refused as empty here.
  auto again = Talk::checked(out.text);
  if (!again) return std::unexpected(again.error());
  out.text = std::move(*again);
  return out;
}

}  // namespace

// The pointer goes into book.threads, so don't hold it across an added thread, clear() or a failed
// keep(), which replaces the book. An unknown id gives nullptr.
Thread* Talk::thread(std::string_view id) {
  auto found = std::ranges::find(book.threads, id, &Thread::id);
  return found == book.threads.end() ? nullptr : &*found;
}

// Counts messages of every status, held and declined ones too, and notes with them, so both share
// one allowance per agent name.
std::size_t Talk::sent_lately(std::string_view name, std::uint64_t now) const {
  // Adding to `at` instead of subtracting from `now` keeps the unsigned numbers from wrapping when
  // `now` is below the window.
  const auto recent = [&](std::uint64_t at) { return at + kRateWindow > now; };
  // The time first: most of a long book is older than the window.
  return std::ranges::count_if(book.messages, [&](const Message& m) { return recent(m.at) && m.from.name == name; }) +
         std::ranges::count_if(notes, [&](const Note& n) { return recent(n.at) && n.from == name; });
}

// Only works out the outcome; submit() applies it to the thread and the book. The order matters:
// the rate comes before any permission, so even an allowed pair is held when it sends too fast,
// and a paused thread holds everything that its level would let through.
Talk::Decision Talk::decide(const Thread& t, const AgentRef& from, const AgentRef& to, std::uint64_t now) const {
  Decision d;
  const bool allowed_pair = std::ranges::find(allowed, Pair{from, to}) != allowed.end();
  // The new message isn't in the book yet, so with a rate of 5 the sixth within the window is the
  // first one held.
  if (sent_lately(from.name, now) >= rate) {
    d.reason = Reason::rate_limit;
    // Both sides at the rate means they are driving each other, so the thread is paused as well;
    // one fast sender alone only has its message held.
    if (sent_lately(to.name, now) >= rate) {
      d.pauses = true;
      d.reason = Reason::loop;
    }
  } else if (t.paused) {
    d.reason = Reason::turns;
  } else if (allowed_pair || level == Level::everything_freely || (level == Level::questions_freely && t.question)) {
    // With a limit of 6, messages go while `turns` is 0 to 5. The next one is held and pauses the
    // thread, and later ones then meet the paused check above.
    if (t.turns < turn_limit) {
      d.status = Status::approved;
    } else {
      d.pauses = true;
      d.reason = Reason::turns;
    }
  } else {
    d.reason = Reason::approval;
  }
  return d;
}

// Keeps the queue of held messages bounded. An empty result means the message may be submitted, to
// go or to wait; it has to be asked before the book changes.
std::optional<std::string> Talk::refusal(const Decision& d, std::string_view from, Kind kind) const {
  // A new thread past the rate is refused outright, as a note is: kept, a
  // flood of them would wait for the person one by one.
  if (kind == Kind::ask && (d.reason == Reason::rate_limit || d.reason == Reason::loop)) return std::string(kTooFast);
  // A message that goes at once adds nothing to the queue, so the limits below don't apply to it.
  if (d.status != Status::waiting) return std::nullopt;
  std::size_t mine = 0;
  std::size_t in_all = 0;
  for (const Message& m : book.messages) {
    if (m.status != Status::waiting) continue;
    ++in_all;
    if (m.from.name == from) ++mine;
  }
  // The new message isn't counted yet, so the queue can reach the limit exactly but not pass it.
  // The sender's own share is summed over all threads.
  if (mine >= kWaitingPerAgent)
    return "Too many of your messages are waiting for the user. Try again once they have answered.";
  if (in_all >= kWaitingInAll) return "Too many messages are waiting for the user. Try again once they have answered.";
  return std::nullopt;
}

std::expected<Sent, std::string> Talk::ask(const AgentRef& asker, const AgentRef& asked, bool request,
                                           std::string_view text, std::uint64_t now) {
  auto sent = open_thread(asker, asked, request, text, now, true);
  if (!sent) return sent;
  // Thread, message and counters are stored in one call, so they succeed or fail together. When it
  // fails, keep() reads the book back from disk and the new thread is gone from memory too.
  if (auto kept = keep({{.thread = *thread(sent->thread)}, {.message = book.messages.back()}, counted()}); !kept)
    return std::unexpected(kept.error());
  return sent;
}

// Changes the book in memory only; the caller must call keep(). `bounded` is false for the
// person's own questions, which skip the queue limits.
std::expected<Sent, std::string> Talk::open_thread(const AgentRef& asker, const AgentRef& asked, bool request,
                                                   std::string_view text, std::uint64_t now, bool bounded) {
  if (asker.name == asked.name) return std::unexpected("An agent can't ask itself.");
  auto clean = cleaned(text);
  if (!clean) return std::unexpected(clean.error());
  // The id is formed before the counter moves, so a refusal uses up no number: with next_thread at
  // 4 the thread is "t5", and 4 stays if it is refused.
  Thread opened{.id = fmt::format("t{}", book.next_thread + 1), .asker = asker, .asked = asked, .started = now};
  opened.question = !request;
  const Decision d = decide(opened, asker, asked, now);
  if (bounded)
    if (auto refused = refusal(d, asker.name, Kind::ask)) return std::unexpected(std::move(*refused));
  ++book.next_thread;
  book.threads.push_back(opened);
  // Passes the stored thread, not the local `opened`, so that the turn or pause set by submit()
  // lands in the book.
  Sent sent = submit(book.threads.back(), d, asker, asked, Kind::ask, std::move(clean->text), now);
  // Has to be set before the caller's keep(), which records the message as it stands then.
  book.messages.back().claimed_approval = clean->removed;
  return sent;
}

std::expected<Sent, std::string> Talk::reply(const AgentRef& from, std::string_view id, std::string_view text,
                                             std::uint64_t now) {
  auto clean = cleaned(text);
  if (!clean) return std::unexpected(clean.error());
  Thread* found = thread(id);
  if (found == nullptr) return std::unexpected(fmt::format("There is no thread {}.", id));
  if (found->stopped) return std::unexpected("The user stopped this conversation.");
  AgentRef to;
  // The sender's name decides the side, and the other end comes from the thread as it was opened.
  if (from.name == found->asker.name)
    to = found->asked;
  else if (from.name == found->asked.name)
    to = found->asker;
  else
    return std::unexpected(fmt::format("You are not in thread {}.", id));
  const Decision d = decide(*found, from, to, now);
  if (auto refused = refusal(d, from.name, Kind::reply)) return std::unexpected(std::move(*refused));
  Sent sent = submit(*found, d, from, to, Kind::reply, std::move(clean->text), now);
  book.messages.back().claimed_approval = clean->removed;
  // `found` is still valid, since submit() adds a message but no thread. Storing after it records
  // the new turn count and pause.
  if (auto kept = keep({{.thread = *found}, {.message = book.messages.back()}, counted()}); !kept)
    return std::unexpected(kept.error());
  return sent;
}

// The common last step of ask and reply. Only messages that go freely count as turns; a held one
// leaves the count alone, and its approval sets it back to 0.
Sent Talk::submit(Thread& t, const Decision& d, const AgentRef& from, const AgentRef& to, Kind kind, std::string text,
                  std::uint64_t now) {
  const bool went_freely = d.status == Status::approved;
  if (went_freely) ++t.turns;
  if (d.pauses) t.paused = true;
  ++book.next_message;
  Message m{.id = book.next_message,
            .thread = t.id,
            .from = from,
            .to = to,
            .kind = kind,
            .text = std::move(text),
            .at = now,
            .status = d.status,
            .reason = d.reason};
  m.auto_ = went_freely;
  // True only for messages towards the asked agent in a question thread; replies to the asker and
  // threads opened as requests don't get it.
  m.answer_only = t.question && to.name == t.asked.name;
  book.messages.push_back(std::move(m));
  return Sent{t.id, book.next_message, d.status, d.reason};
}

// Changes memory only, so callers store both the message and its thread. The person's word also
// starts the thread's turn allowance afresh and lifts its pause.
void Talk::approve(Message& message, std::uint64_t at, const std::string& by) {
  message.status = Status::approved;
  message.reason.reset();
  message.by_user = true;
  message.auto_ = false;
  message.approved = Approval{at, by};
  if (Thread* t = thread(message.thread)) {
    t->turns = 0;
    t->paused = false;
  }
}

std::expected<Sent, std::string> Talk::ask_for_user(const AgentRef& from, const AgentRef& to, std::string_view text,
                                                    std::uint64_t now) {
  auto sent = open_thread(from, to, false, text, now, false);
  if (!sent) return sent;
  Message& message = book.messages.back();
  // Overrides whatever decide() said, so the question goes even past the rate, and the turn that
  // submit() may have counted is reset.
  approve(message, now, "the Mac");
  message.written_by_user = true;
  if (auto kept = keep({{.thread = *thread(message.thread)}, {.message = message}, counted()}); !kept)
    return std::unexpected(kept.error());
  // `sent` still holds the outcome from before the approval, so a new one is built.
  return Sent{sent->thread, sent->message, Status::approved, std::nullopt};
}

namespace {

// A pair already in the list adds neither an entry nor a change to store.
void allow_once(std::vector<Pair>& allowed, std::vector<Change>& changes, Pair pair) {
  if (std::ranges::find(allowed, pair) != allowed.end()) return;
  allowed.push_back(pair);
  changes.push_back({.allow = std::move(pair)});
}

}  // namespace

std::expected<void, std::string> Talk::decide_from(std::uint64_t id, const Verdict& verdict, const std::string& by,
                                                   std::uint64_t now) {
  auto found = std::ranges::find(book.messages, id, &Message::id);
  if (found == book.messages.end()) return std::unexpected("There is no such message.");
  Message& message = *found;
  // Makes a decision final: a second verdict on the same message, or one after stop() declined it,
  // changes nothing.
  if (message.status != Status::waiting) return std::unexpected("That message isn't waiting any more.");
  std::vector<Change> changes;
  switch (verdict.kind) {
    case Verdict::Kind::decline:
      message.status = Status::declined;
      break;
    case Verdict::Kind::send:
      approve(message, now, by);
      break;
    case Verdict::Kind::edit: {
      // The person's own words are not searched for claims.
      auto text = checked(verdict.text);
      // Leaves before the message is touched, so after an unusable edit it still waits with its
      // old text.
      if (!text) return std::unexpected(text.error());
      // Compared before the move below replaces the old text. Both are trimmed, so added white
      // space at the ends isn't an edit.
      message.edited = *text != message.text;
      message.text = std::move(*text);
      approve(message, now, by);
      break;
    }
    case Verdict::Kind::always:
      allow_once(allowed, changes, Pair{message.from, message.to});
      // Permission has a direction: without `back`, answers the other way are still judged by the
      // level.
      if (verdict.back) allow_once(allowed, changes, Pair{message.to, message.from});
      approve(message, now, by);
      break;
  }
  // Taken after the switch, so the copies carry the verdict; the thread goes along because
  // approve() may have reset its turns and pause.
  changes.push_back({.message = message});
  if (const Thread* t = thread(message.thread)) changes.push_back({.thread = *t});
  return keep(changes);
}

namespace {

std::string no_thread(std::string_view id) { return fmt::format("There is no thread {}.", id); }

}  // namespace

// Declines what waits and what is approved but not yet delivered. Delivered and read messages keep
// their status, and reply() refuses new ones from then on.
std::expected<void, std::string> Talk::stop(std::string_view id) {
  Thread* t = thread(id);
  if (t == nullptr) return std::unexpected(no_thread(id));
  t->paused = true;
  t->stopped = true;
  std::vector<Change> changes{{.thread = *t}};
  for (Message& m : book.messages) {
    if (m.thread != id || (m.status != Status::waiting && m.status != Status::approved)) continue;
    m.status = Status::declined;
    changes.push_back({.message = m});
  }
  return keep(changes);
}

std::expected<void, std::string> Talk::resume(std::string_view id, std::uint64_t now) {
  Thread* t = thread(id);
  if (t == nullptr) return std::unexpected(no_thread(id));
  t->paused = false;
  t->turns = 0;
  std::vector<Change> changes{{.thread = *t}};
  for (Message& m : book.messages) {
    if (m.thread != id || m.status != Status::waiting) continue;
    // Only messages held by the pause itself are released; those waiting for approval or for the
    // rate still need their own decision.
    if (m.reason != Reason::turns && m.reason != Reason::loop) continue;
    m.status = Status::approved;
    m.reason.reset();
    m.by_user = true;
    m.approved = Approval{now, "the Mac"};
    changes.push_back({.message = m});
  }
  return keep(changes);
}

std::expected<void, std::string> Talk::dismiss(std::string_view id) {
  Thread* t = thread(id);
  if (t == nullptr) return std::unexpected(no_thread(id));
  t->dismissed = true;
  return keep({{.thread = *t}});
}

// A new Book resets the thread and message counters too. The allowed pairs aren't part of it and
// stay.
std::expected<void, std::string> Talk::clear() {
  book = Book{};
  notes.clear();
  return keep({{.clear = true}});
}

// Removes this one direction only; messages already approved under it keep their status.
std::expected<void, std::string> Talk::revoke(const Pair& pair) {
  std::erase(allowed, pair);
  return keep({{.revoke = pair}});
}

std::expected<void, std::string> Talk::told_changes(std::string_view id) {
  Thread* t = thread(id);
  // An unknown thread counts as success here, unlike in stop(), resume() and dismiss(), as there
  // is nothing left to mark.
  if (t == nullptr) return {};
  t->told_changes = true;
  return keep({{.thread = *t}});
}

}  // namespace talk
