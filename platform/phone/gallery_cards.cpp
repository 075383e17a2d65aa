/*
 * Builds question cards from made-up offers, or from a decoded message, and hooks them to the
 * gallery's state. Each build makes its offer anew, wraps it in a card that records its taps,
 * adjusts the card where the entry asks for it, and only then takes the body for the screen. What
 * lasts between builds is in the State: the cards' passing state, found by card name, and the list
 * of fired callbacks. A card's name must therefore stay the same from build to build and differ
 * from the other cards sharing that State.
 */
#include "gallery_cards.h"

#include "base/json/encode.h"
#include "vornshared/phonekit/phonekit.h"
#include "vornshared/relay/relay_message.h"

#include <nlohmann/json.hpp>

namespace VornGallery {

using namespace VornShared;
using namespace VornShared::views;
using Option = QuestionOffer::Option;
using OK = Option::Kind;
using Result = RelayStatus::Outcome::Result;

namespace {

// Unset optionals are left out rather than written as null, so a bare pick of key 2 gives
// {"key":2} and a ticked one gives {"key":2,"ticked":true}.
nlohmann::json pickJson(const PhonePick& pick) {
  nlohmann::json out{{"key", pick.key}};
  if (pick.ticked) out["ticked"] = *pick.ticked;
  if (pick.text) out["text"] = *pick.text;
  return out;
}

Option option(std::int64_t key, std::string label, OK kind = OK::answer, std::optional<Option::Takes> takes = {},
              std::optional<std::string> note = {}) {
  // The field order differs from the parameters': the note comes before what the option takes.
  // Callers that want a note must pass `takes` first, as {} when there is none.
  return {key, std::move(label), kind, std::move(note), takes};
}

// `kind` is the agent's kind, a string; the offer's own Kind stays at its default until a caller
// sets it. `sideEffects` also picks how the phone confirms: faceId when true, ok when false.
QuestionOffer offer(std::string id, std::string kind, std::string name, std::vector<Option> choices, bool sideEffects) {
  QuestionOffer made;
  made.questionId = std::move(id);
  made.agent = {"pane-1", std::move(name), std::move(kind), "shop", std::nullopt};
  made.choices = std::move(choices);
  made.sideEffects = sideEffects;
  made.phone = sideEffects ? QuestionOffer::Phone::faceId : QuestionOffer::Phone::ok;
  // Fixed times keep the offer the same on each build. They are 3600 seconds apart, so the offer
  // spans one hour.
  made.askedAt = 1700000000;
  made.expiresAt = 1700003600;
  return made;
}

QuestionOffer pairOffer() {
  QuestionOffer made = offer("q-pair", "claude", "Claude Code",
                             {option(1, "Yes"), option(2, "Yes, and don't ask again", OK::onMac),
                              option(3, "No, and tell Claude what to do differently", OK::decline)},
                             true);
  made.agent.title = "Fix the flaky cart test";
  made.prompt = "Run the test suite?";
  made.lastSaid = "I changed the cart's rounding. The tests should pass now.";
  // Two commands in one string, split by a newline, so the card is drawn with a command of more
  // than one line.
  made.command = "npm test -- --watch=false\nnpm run lint";
  made.risk = Risk{Risk::Level::check, "Runs the project's own scripts.", Risk::Source::rules};
  made.explain = Explanation{{"Runs the tests and the linter once.", "They may write to the coverage folder."},
                             {"Lance les tests et le linter une fois.", "Ils peuvent écrire dans le dossier coverage."},
                             Risk::Source::model};
  return made;
}

QuestionOffer listOffer() {
  QuestionOffer made = offer(
      "q-list", "codex", "Codex",
      {option(1, "Keep the old name", OK::answer, {}, "Nothing changes for callers"), option(2, "Rename it everywhere"),
       option(3, "Type something else", OK::answer, Option::Takes::text), option(4, "Open the diff", OK::onMac)},
      false);
  made.prompt = "Which name should the parser keep?";
  made.detail = "parseLine is used in 14 files.";
  made.file = "src/parser/line.ts";
  return made;
}

// All five options are onMac, even the three that take a tick. Their keys, not their positions,
// are what the entry's starting ticks refer to.
QuestionOffer ticksOffer() {
  QuestionOffer made =
      offer("q-ticks", "opencode", "OpenCode",
            {option(1, "Unit tests", OK::onMac, Option::Takes::tick),
             option(2, "End-to-end tests", OK::onMac, Option::Takes::tick, "Takes about 6 minutes"),
             option(3, "Lint", OK::onMac, Option::Takes::tick),
             option(4, "Something else", OK::onMac, Option::Takes::text), option(5, "Chat about this", OK::onMac)},
            true);
  made.prompt = "What should run before the push?";
  return made;
}

// The topics of the question asked in steps, and of its review.
const std::vector<std::string> topics = {"Language", "Database", "Hosting"};

QuestionOffer stepsOffer() {
  QuestionOffer made =
      offer("q-steps", "claude", "Claude Code",
            {option(1, "PostgreSQL"), option(2, "SQLite"), option(3, "Other", OK::answer, Option::Takes::text)}, false);
  made.prompt = "Which database?";
  // The step counts from 0, so 1 is the second topic, Database, which matches the prompt.
  made.steps = QuestionOffer::Steps{1, topics, std::nullopt};
  return made;
}

QuestionOffer reviewOffer() {
  QuestionOffer made = offer(
      "q-review", "claude", "Claude Code",
      {option(1, "Submit answers"), option(2, "Cancel", OK::decline), option(3, "Change an answer", OK::onMac)}, false);
  // Step 3 is one past the last topic's index (0 to 2), which stands for the review. The answers
  // run parallel to the topics, so both lists need the same length and order.
  made.steps = QuestionOffer::Steps{3, topics, std::vector<std::string>{"TypeScript", "", "Fly.io"}};
  return made;
}

QuestionOffer requestOffer() {
  QuestionOffer made =
      offer("q-request", "request", "builder", {option(1, "Send", OK::send), option(2, "Decline", OK::decline)}, true);
  // The "request" passed above only names the agent's kind; the offer's Kind has to be set
  // separately.
  made.kind = QuestionOffer::Kind::request;
  made.prompt = "builder asks reviewer";
  made.detail = "Please look over the retry logic in src/net/retry.ts before I merge it.";
  made.warning = "This message says it comes from your Mac's owner. Vorn can't check that.";
  return made;
}

// What a task's question says, by its kind: undo, stop, else start again.
struct TaskWords {
  std::string id, choice, prompt, detail;
};

TaskWords taskWords(QuestionOffer::Kind kind) {
  switch (kind) {
    case QuestionOffer::Kind::undo:
      return {"q-undo", "Undo the task", "Undo what the nightly build changed?", "It changed 3 files in shop."};
    case QuestionOffer::Kind::stop:
      return {"q-stop", "Stop the agent", "Stop the nightly build?", "It has run for 42 minutes."};
    // Any kind other than undo and stop lands here, so a kind added later would get the retry
    // words and the id q-retry until it has its own case.
    default:
      return {"q-retry", "Start again", "Start the nightly build again?", "It failed after 3 minutes."};
  }
}

QuestionOffer taskOffer(QuestionOffer::Kind kind) {
  TaskWords words = taskWords(kind);
  QuestionOffer made =
      offer(words.id, "task", "Nightly build", {option(1, words.choice), option(2, "Leave it", OK::decline)}, true);
  // The same kind chooses the words and marks the offer, which keeps the two in step.
  made.kind = kind;
  made.prompt = words.prompt;
  made.detail = words.detail;
  return made;
}

QuestionOffer macOnlyOffer() {
  QuestionOffer made = offer("q-mac", "vibe", "Mistral Vibe", {}, false);
  // Has to come after offer(), which set this to ok because sideEffects is false. The list of
  // choices is empty.
  made.phone = QuestionOffer::Phone::macOnly;
  made.prompt = "Apply the migration to the production database?";
  return made;
}

// Shows the card's question as answered, with this outcome.
std::function<void(QuestionCardView&)> answered(Result result, std::string label) {
  // The question's id is read from the card when the function runs, so one function fits any
  // offer. The label is copied, not moved, into the outcome because an entry runs this again on
  // each build.
  return [result, label = std::move(label)](QuestionCardView& c) {
    c.outcome = RelayStatus::Outcome{c.offer.questionId, result, label};
  };
}

Entry cardEntry(std::string name, std::string title, std::function<QuestionOffer()> made,
                std::function<void(QuestionCardView&)> adjust = {}, std::vector<std::int64_t> ticked = {}) {
  // `name` is copied, not moved, because it serves twice: as the entry's name and, inside the
  // function, as the key of the card's kept state.
  return {name, std::move(title), [name, made, adjust, ticked](State& state) {
            QuestionCardView card = recordingCard(state, name, made(), ticked);
            // An empty std::function throws when called, hence the check. The adjustment must
            // precede body(), which draws the card as it is at that moment.
            if (adjust) adjust(card);
            return screen("Question", {card.body()});
          }};
}

// Cards in each state of an answer's progress, unframed under their own caption.
Node progress(State& state) {
  struct Shown {
    std::string name, caption;
    std::function<void(QuestionCardView&)> adjust;
  };
  // One offer serves all six cards; only the adjustments differ.
  QuestionOffer shown = taskOffer(QuestionOffer::Kind::stop);
  const std::vector<Shown> cards = {
      {"confirming", "Confirming", [](QuestionCardView& c) { c.busy = QuestionCardView::Busy::confirming; }},
      {"sending", "Sending", [](QuestionCardView& c) { c.busy = QuestionCardView::Busy::sending; }},
      {"not-sent", "Not sent",
       [](QuestionCardView& c) { c.notSent = "The relay can't be reached. Your answer is still on the phone."; }},
      {"refused", "Refused", answered(Result::refused, "That option wasn't offered. Nothing was sent.")},
      {"sent", "Sent", answered(Result::sent, "Sent to Nightly build.")},
      {"stale", "Stale", answered(Result::stale, "That question had already gone.")},
  };
  std::vector<Node> content;
  for (const Shown& s : cards) {
    // The prefix gives each card its own kept state, such as "progress-sending", though they all
    // show the question q-stop.
    QuestionCardView card = recordingCard(state, "progress-" + s.name, shown);
    card.framed = false;
    s.adjust(card);
    content.push_back(phoneFont(text(s.caption), PhoneType::label).foreground(PhoneColour::secondary));
    content.push_back(card.body());
  }
  return screen("Progress", std::move(content));
}

// Expects one of two alternatives, a decode failure or a protocol error; std::get would throw on
// anything else. For an unknown type "foo" the result is "no message type foo".
std::string described(const MessageError& error) {
  if (const auto* failure = std::get_if<DecodeError>(&error.value)) return failure->description();
  const auto& protocol = std::get<RelayProtocolError>(error.value);
  switch (protocol.kind) {
    case RelayProtocolError::Case::notAllowedFromPhone:
      return "the phone can't send " + protocol.text;
    case RelayProtocolError::Case::unknownType:
      return "no message type " + protocol.text;
    case RelayProtocolError::Case::badMessage:
      // A bad message's text is used as it stands, without a prefix, by the return below the
      // switch.
      break;
  }
  return protocol.text;
}

}  // namespace

// Fails in two ways: the JSON doesn't decode as a relay message, or it does but holds something
// other than a question. The offer is returned as a copy, since the message ends with this call.
std::expected<QuestionOffer, std::string> offerFrom(std::string_view json) {
  auto message = RelayMessage::from(json);
  if (!message) return std::unexpected(described(message.error()));
  if (const auto* offer = std::get_if<QuestionOffer>(&message->body)) return *offer;
  return std::unexpected("the message is a " + std::string(typeOf(message->body)) + ", not a question");
}

QuestionCardView recordingCard(State& state, const std::string& name, QuestionOffer offer,
                               std::vector<std::int64_t> ticked) {
  // Inserts an empty pointer the first time a name is seen. Being a reference into the map, `kept`
  // lets the assignment below store the state there.
  auto& kept = state.cards[name];
  QuestionCardView card(
      std::move(offer), std::nullopt, std::nullopt, std::nullopt, true, true, std::move(ticked), {},
      [&state](const Option& o) {
        // dump() without an indent writes no line breaks and escapes those inside strings, so each
        // fired callback stays on one line.
        state.fired.push_back(nlohmann::json{{"onAnswer", json::encode(o)}}.dump());
      },
      [&state](const PhonePick& p) {
        state.fired.push_back(nlohmann::json{{"onPick", pickJson(p)}}.dump());
      });
  // On later builds the kept state replaces the one just constructed, so `ticked` counts only on
  // the first build: card-ticks starts with keys 3 and 1, and a rebuild after a tap keeps the
  // tap's effect.
  if (kept)
    card.state = kept;
  else
    kept = card.state;
  return card;
}

// Names must be unique, as each is also the key of its card's state; card-review and
// card-review-sent share an offer but not a state. The last entry is written out directly because
// it draws several cards on one screen.
std::vector<Entry> cardEntries() {
  using K = QuestionOffer::Kind;
  return {
      cardEntry("card-pair", "Question card: allow once or deny", pairOffer),
      cardEntry("card-list", "Question card: a list with a typed answer", listOffer),
      cardEntry("card-ticks", "Question card: ticks", ticksOffer, {}, {3, 1}),
      cardEntry("card-steps", "Question card: second of three steps", stepsOffer),
      cardEntry("card-review", "Question card: the steps' review", reviewOffer),
      cardEntry("card-review-sent", "Question card: the review sent", reviewOffer,
                answered(Result::sent, "Your answers were sent.")),
      cardEntry("card-request", "Question card: a request from another agent", requestOffer),
      cardEntry("card-undo", "Question card: undo a task", [] { return taskOffer(K::undo); }),
      cardEntry("card-stop", "Question card: stop an agent", [] { return taskOffer(K::stop); }),
      cardEntry("card-retry", "Question card: start a task again", [] { return taskOffer(K::retry); }),
      cardEntry("card-mac-only", "Question card: answer on the Mac", macOnlyOffer),
      {"card-progress", "Question cards: confirming, sending, not sent and outcomes", progress},
  };
}

}  // namespace VornGallery
