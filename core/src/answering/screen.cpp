/*
 * Carries a free-text answer into an agent's terminal and holds the checks and failure texts used
 * along the way. The base is a cycle of read, parse and compare: `read_screen` fetches the visible
 * text, `current_question` accepts it only while it still shows the same question, and
 * `watch_field` repeats both until a test passes or time runs out. `answer_typed` chains these
 * steps, so that its moves, text and Enter each go out only after a look at the screen allowed
 * them. Errors return as the failure side of `std::expected`, with pane-server errors translated
 * by `from_panex`.
 */
#include "answering/screen.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include "panex/verbs.h"
#include "question/grok.h"
#include "question/parse.h"
#include "text/text.h"

namespace answering {

using service::from_panex;
namespace {

using question::Agent;
using question::Choice;
using question::ChoiceKind;
using question::Question;

constexpr auto kWatchWindow = std::chrono::seconds(2);
constexpr auto kWatchPoll = std::chrono::milliseconds(100);
// Counted with `text::chars` on the cleaned text, so 500 passes and 501 fails. The message in
// `typed_text` spells the number out and must change with it.
constexpr std::size_t kLongestAnswer = 500;

Failure typing_not_shown(std::string_view target) {
  return Failure::typing_not_shown(
      fmt::format("Vorn typed the answer but couldn't see it in {}'s question, so it didn't "
                  "press Enter. Check its terminal.",
                  target));
}

}  // namespace

std::optional<Failure> unanswered(const inbox::Inbox& in, const std::string& target, const std::string& question) {
  const inbox::Entry* entry = in.find(target);
  // The claim is tested first, so a claimed question reports "answered" even when the entry has
  // since dropped it or moved on to another. A missing entry, one without a question and one with
  // a different id all count as stale.
  if (entry && entry->claim == question) return answered(target);
  if (!entry || !entry->question || entry->question->id != question) return stale(target);
  return std::nullopt;
}

// The pointer leads into `question.choices`, so it is good only while that question lives and its
// choices stay unchanged. The first match wins, and an unknown key gives null, which callers must
// test.
const Choice* choice_with(const Question& question, std::uint8_t key) {
  for (const Choice& c : question.choices)
    if (c.key == key) return &c;
  return nullptr;
}

bool is_selected(const Question& q, std::uint8_t key) {
  const Choice* c = choice_with(q, key);
  return c && c->selected;
}

// A label wrapped on the screen still matches: "fix the", a line break and "bug" becomes
// "fixthebug", as does "fix the bug". The whole text must be equal, so a half-drawn answer doesn't
// pass.
bool shows_text(const Question& q, std::uint8_t key, const std::string& text) {
  const Choice* c = choice_with(q, key);
  return c && without_spaces(c->label) == without_spaces(text);
}

Failure no_such_agent(std::string_view target) {
  return Failure::no_such_agent(fmt::format("{} is not in the inbox", target));
}

Failure unsure(std::string_view target) {
  return Failure::unsure(
      fmt::format("Vorn can't read {}'s question well enough to answer it. Answer it in its terminal.", target));
}

Failure stale(std::string_view target) {
  return Failure::stale(
      fmt::format("{}'s question changed before your answer went. Nothing was sent; look again.", target));
}

Failure answered(std::string_view target) {
  return Failure::answered(fmt::format("{}'s question was already answered. Nothing more was sent.", target));
}

Failure question_changed(std::string_view target) {
  return Failure::question_changed(fmt::format("{}'s question changed. Look again before answering.", target));
}

Failure nothing_to_answer(std::string_view target) {
  return Failure::nothing_to_answer(fmt::format("{} is not waiting on a question", target));
}

Failure no_such_option(std::string_view target, std::uint8_t key) {
  // fmt prints a `std::uint8_t` as a number, so key 3 reads "option 3".
  return Failure::no_such_option(fmt::format("{} is not offering option {}", target, key));
}

std::expected<question::Keys, Failure> keys_to_pick(const question::Question& fresh, std::string_view target,
                                                    std::uint8_t key) {
  if (auto keys = fresh.keys_for(key)) return std::move(*keys);
  // Having no keys has two causes, told apart here: the choice isn't on the screen, or it is there
  // but can't be reached. Both are the same kind of failure with different advice.
  if (choice_with(fresh, key) == nullptr) return std::unexpected(no_such_option(target, key));
  return std::unexpected(Failure::no_such_option(
      fmt::format("Vorn can't reach option {} of {} with a key: answer it in the agent's terminal.", key, target)));
}

Failure several_answers() {
  return Failure::several_answers("This question takes several answers: tick them, then submit.");
}

Failure has_draft() {
  return Failure::answer_has_draft("There's unsent text in this agent's terminal. Open it to finish or clear it.");
}

std::expected<std::string, Failure> typed_text(std::string_view text) {
  std::string out;
  while (auto c = text::first(text)) {
    const char32_t v = c->value;
    // A CR LF pair is consumed together, so "a\r\nb" becomes "a b" with one space rather than two.
    if (v == U'\r' && text.substr(c->size).starts_with('\n')) {
      out += ' ';
      text.remove_prefix(c->size + 1);
      continue;
    }
    // Tabs and line breaks have to be caught before the control-character test, which would drop
    // them and join the words around them. That test removes everything below 0x20, such as
    // Escape, and 0x7F to 0x9F; other characters keep their original bytes.
    if (v == U'\t' || v == U'\n' || v == U'\r' || v == U'\u2028' || v == U'\u2029')
      out += ' ';
    else if (v >= 0x20 && (v < 0x7F || v > 0x9F))
      out += text.substr(0, c->size);
    text.remove_prefix(c->size);
  }
  // Checked after cleaning, so input made only of tabs or control characters is refused as empty.
  if (text::is_blank(out)) return std::unexpected(Failure::empty_answer("Type an answer first."));
  if (text::chars(out) > kLongestAnswer)
    return std::unexpected(
        Failure::answer_too_long("That answer is too long. Keep it under 500 characters, or answer in the terminal."));
  return out;
}

std::string without_spaces(std::string_view text) {
  std::string out;
  while (auto c = text::first(text)) {
    if (!text::is_space(c->value)) out += text.substr(0, c->size);
    text.remove_prefix(c->size);
  }
  return out;
}

question::Keys off_the_field(const Question& question) {
  if (question.agent == Agent::grok) return question::grok::leave_field(question);
  return {"up"};
}

std::optional<Question> current_question(std::string_view screen, const Question& question) {
  auto parsed = question::parse_with(question.agent, screen);
  // A screen that can't be parsed gives the same empty result as a changed question. `watch_field`
  // simply looks again, while `answer_typed` gives up if its first look ends this way.
  if (!parsed || parsed->detail != question.detail || parsed->command != question.command ||
      parsed->file != question.file || !Question::same_options(*parsed, question))
    return std::nullopt;
  return parsed;
}

namespace {

bool reads_ansi(const Question& question) { return question.agent == Agent::vibe || question.agent == Agent::opencode; }

// The kept connection didn't reach the server: the verbs try again, by the
// command line when its socket is gone.
template <class T>
bool unreached(const panex::Result<T>& got) {
  return !got && std::holds_alternative<panex::Error::Io>(got.error().kind);
}

}  // namespace

std::expected<std::string, Failure> read_screen(const panex::Flocket& flocket, const std::string& target,
                                                const Question& question) {
  auto screen = panex::read(flocket, target, panex::Source::Visible, std::nullopt, reads_ansi(question));
  if (!screen) return std::unexpected(from_panex(screen.error()));
  return std::move(*screen);
}

// Only a reference to `flocket` is stored, so it must outlive this object.
Looks::Looks(const panex::Flocket& flocket, std::string target, std::string pane_id)
    : flocket_(flocket), target_(std::move(target)), pane_id_(std::move(pane_id)) {
  // With an error code `is_socket` reports a missing path as false instead of throwing, which
  // leaves `kept_` empty.
  std::error_code ec;
  if (auto path = flocket.socket_path(); path && std::filesystem::is_socket(*path, ec))
    kept_.emplace(panex::socket::Client::kept(*path, panex::time_limit({})));
}

std::expected<std::string, Failure> Looks::screen(const Question& question) const {
  if (kept_) {
    auto screen = kept_->read_visible(target_, reads_ansi(question));
    if (screen) return std::move(*screen);
    // Only a connection failure falls through to `read_screen`; any other error is returned at
    // once. `kept_` isn't reset, so the next look tries it first again.
    if (!unreached(screen)) return std::unexpected(from_panex(screen.error()));
  }
  return read_screen(flocket_, target_, question);
}

std::vector<std::uint32_t> Looks::foreground() const {
  auto processes = kept_ ? kept_->foreground_processes(pane_id_) : panex::foreground_processes(flocket_, pane_id_);
  if (kept_ && unreached(processes)) processes = panex::foreground_processes(flocket_, pane_id_);
  std::vector<std::uint32_t> pids;
  for (const auto& p : processes.value_or(std::vector<panex::ForegroundProcess>{})) pids.push_back(p.pid);
  return pids;
}

std::expected<std::optional<Question>, Failure> watch_field(const panex::Flocket& flocket, const std::string& target,
                                                            const Question& question, const Test& test,
                                                            clocks::Clock& clock) {
  const auto end = clock.now() + kWatchWindow;
  for (;;) {
    auto screen = read_screen(flocket, target, question);
    if (!screen) return std::unexpected(screen.error());
    // Each look is compared with the question first passed in, while the test and the caller get
    // the fresh one, with its current cursor and drafts.
    if (auto seen = current_question(*screen, question); seen && test(*seen)) return seen;
    // The deadline is checked after a look, so at least one always happens, however slow the read.
    // If reads took no time there would be 21, from 0 to 2000 ms.
    if (clock.now() >= end) return std::nullopt;
    clock.sleep(kWatchPoll);
  }
}

std::expected<Question, Failure> watch_until(const panex::Flocket& flocket, const std::string& target,
                                             const Question& question, const Test& test, Failure timeout,
                                             clocks::Clock& clock) {
  auto seen = watch_field(flocket, target, question, test, clock);
  if (!seen) return std::unexpected(seen.error());
  // The outer error is a failed read, passed on as it is; an empty inner value means time ran out,
  // and only that becomes `timeout`.
  if (!*seen) return std::unexpected(std::move(timeout));
  return std::move(**seen);
}

std::expected<void, Failure> press(const panex::Flocket& flocket, const std::string& target,
                                   const question::Keys& keys) {
  auto sent = panex::send_key_sequence(flocket, target, keys);
  if (!sent) return std::unexpected(from_panex(sent.error()));
  return {};
}

std::expected<void, Failure> move_to_choice(const panex::Flocket& flocket, const std::string& target,
                                            const Question& question, std::uint8_t key) {
  switch (question.agent) {
    case Agent::vibe:
    case Agent::opencode:
      return press(flocket, target, {std::to_string(key)});
    case Agent::grok:
      // The key plays no part here; `answer_typed` checks afterwards that the cursor landed on the
      // wanted choice.
      return press(flocket, target, {"z"});
    case Agent::claude:
    case Agent::codex:
      break;
  }
  auto moves = question.moves_to(key);
  // No value means that no way to the choice is known, whereas an empty list means the cursor is
  // already on it and nothing needs pressing.
  if (!moves) return std::unexpected(question_changed(target));
  if (moves->empty()) return {};
  return press(flocket, target, *moves);
}

Outcome answer_typed(const panex::Flocket& flocket, const std::string& target, const std::string& pane_id,
                     const Question& question, std::uint8_t key, const std::string& text, clocks::Clock& clock) {
  auto screen = read_screen(flocket, target, question);
  if (!screen) return std::unexpected(screen.error());
  auto now = current_question(*screen, question);
  if (!now) return std::unexpected(question_changed(target));
  const Choice* field = choice_with(*now, key);
  // Tested before any key is pressed, so a person's unsent text is left as it was.
  if (field && field->has_draft()) return std::unexpected(has_draft());

  // Mistral Vibe, OpenCode and Grok open the text field as the cursor
  // reaches the choice; Codex opens it with Tab once the cursor is on it.
  const bool opens_itself = question.agent != Agent::claude && question.agent != Agent::codex;
  bool tabbed = false;
  auto moves = now->moves_to(key);
  // Empty moves mean the cursor is already on the choice, so only Tab is left to open the field.
  // If the field is open too, the other branch runs and presses nothing.
  if (question.agent == Agent::codex && moves && moves->empty() && !now->in_text_field) {
    auto on = watch_until(
        flocket, target, question, [&](const Question& q) { return is_selected(q, key); }, question_changed(target),
        clock);
    if (!on) return std::unexpected(on.error());
    if (auto pressed = press(flocket, target, {"tab"}); !pressed) return std::unexpected(pressed.error());
    tabbed = true;
  } else if (auto moved = move_to_choice(flocket, target, *now, key); !moved) {
    return std::unexpected(moved.error());
  }

  auto ready = watch_until(
      flocket, target, question,
      [&](const Question& q) {
        const Choice* c = choice_with(q, key);
        // The open field is required only where it should have opened by now. For Claude both
        // flags are false, so a selected choice without a draft is enough; for Vibe, or Codex
        // after Tab, `in_text_field` must hold as well.
        return c && c->selected && !c->has_draft() && (!(opens_itself || tabbed) || q.in_text_field);
      },
      question_changed(target), clock);
  if (!ready) return std::unexpected(ready.error());

  if (auto typed = panex::send_text(flocket, pane_id, text); !typed) return std::unexpected(from_panex(typed.error()));
  // Enter waits until the whole text is seen in the selected choice. On a timeout the typed text
  // isn't removed, so a later try can stop at the draft check.
  auto shown = watch_until(
      flocket, target, question, [&](const Question& q) { return is_selected(q, key) && shows_text(q, key, text); },
      typing_not_shown(target), clock);
  if (!shown) return std::unexpected(shown.error());
  if (auto entered = press(flocket, target, {"enter"}); !entered) return std::unexpected(entered.error());
  return nlohmann::json{{"sent", key}, {"label", text}};
}

}  // namespace answering
