/*
 * Turns what a person said into a command for one of the entries, and gathers the names a
 * recogniser should expect. Speech is compared in a folded form, while the text passed on is cut
 * from the original, with spelledLength() linking the two. address() strips the wake phrase and
 * finds the entry that is named; command() and followUp() then settle the target, and the private
 * command() reads the words against that entry's question. There, choice(), ticks() and number()
 * do the matching. No state is kept between calls but the constant word tables.
 */
#include "vornkit/voice/speaking.h"

#include "vornkit/helpers/plain_text.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace VornKit {

using VornShared::Choice;
using VornShared::ChoiceKind;
using VornShared::Entry;

namespace {

// ---- the words listened for ----

constexpr std::array<std::string_view, 5> kWakePhrases{"hey vorn", "hé vorn", "dis vorn", "vorn", "vor n"};
// These tables are compared with folded text, so they have to be written as folded() leaves it:
// lower case, composed accents, no punctuation but "'". A phrase with a hyphen or a comma would
// never match.
constexpr std::array<std::string_view, 8> kLeadIns{"demandez à", "demande à",  "dites à", "dis à",
                                                   "réponds à",  "répondez à", "tell",    "ask"};
// The space at the end is part of the prefix, so "ticket" keeps its beginning.
constexpr std::array<std::string_view, 3> kTickPrefixes{"tick ", "coche ", "cochez "};
constexpr std::array<std::string_view, 10> kNumberLeads{"option", "number", "the", "choice",   "numéro",
                                                        "choix",  "le",     "la",  "l'option", "réponse"};
constexpr std::array<std::string_view, 4> kNumberTails{"one", "option", "choix", "réponse"};

// Compared with the whole of what was said, not its beginning: "go" counts and "go to the tests"
// doesn't. The views point at literals, so they stay valid for the whole run.
const std::unordered_set<std::string_view>& goPhrases() {
  static const std::unordered_set<std::string_view> phrases{
      "go",       "go ahead",   "start",       "start it", "do it",    "yes go",     "ok go",     "okay go",
      "vas y",    "allez y",    "allez",       "lance",    "lancez",   "lance le",   "lancez le", "démarre",
      "démarrez", "démarre le", "c'est parti", "on y va",  "ok vas y", "okay vas y", "oui vas y", "ok allez y"};
  return phrases;
}

// Read only when a question takes several answers, and before the ticks, so these words win over a
// label that begins the same way.
const std::unordered_set<std::string_view>& submitWords() {
  static const std::unordered_set<std::string_view> words{
      "submit",  "send",    "done",      "next",    "submit them", "that's all", "valide",     "validez",  "envoie",
      "envoyez", "soumets", "soumettez", "terminé", "fini",        "suivant",    "c'est tout", "c'est bon"};
  return words;
}

// Goes no higher than nine, the same range number() takes in digits. "six" and "second" are
// spelled alike in both languages and stand once.
const std::unordered_map<std::string_view, std::int64_t>& numberWords() {
  static const std::unordered_map<std::string_view, std::int64_t> words{
      {"one", 1},      {"two", 2},       {"three", 3},     {"four", 4},      {"five", 5},     {"six", 6},
      {"seven", 7},    {"eight", 8},     {"nine", 9},      {"first", 1},     {"second", 2},   {"third", 3},
      {"fourth", 4},   {"fifth", 5},     {"sixth", 6},     {"seventh", 7},   {"eighth", 8},   {"ninth", 9},
      {"un", 1},       {"une", 1},       {"deux", 2},      {"trois", 3},     {"quatre", 4},   {"cinq", 5},
      {"sept", 7},     {"huit", 8},      {"neuf", 9},      {"premier", 1},   {"première", 1}, {"deuxième", 2},
      {"seconde", 2},  {"troisième", 3}, {"quatrième", 4}, {"cinquième", 5}, {"sixième", 6},  {"septième", 7},
      {"huitième", 8}, {"neuvième", 9}};
  return words;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// ---- characters ----

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// What one character becomes in the folded form: itself in lower case (and
// composed, so that a decomposed "é" is the "é" of the tables), "'" as it
// is, or a space.
std::string foldedCharacter(const std::string& character) {
  if (character == "'") return character;
  icu::UnicodeString lower = unicode(character);
  // The root locale keeps the lower case the same on every machine; under Turkish rules "I" would
  // not become "i".
  lower.toLower(icu::Locale::getRoot());
  // The first code point decides for the whole character: a letter or number is kept, anything
  // else, an emoji or a hyphen say, parts words like a space.
  if (lower.isEmpty() || !(U_GET_GC_MASK(lower.char32At(0)) & (U_GC_L_MASK | U_GC_N_MASK))) return " ";
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) lower = nfc->normalize(lower, status);
  return utf8(lower);
}

// Builds a folded form character by character: spaces collapse, none leads.
class Folding {
 public:
  void add(const std::string& character) {
    std::string piece = foldedCharacter(character);
    if (piece == " ") {
      // The space is only noted here and written before the next piece, so a folded text never
      // ends in one: "Hey,  Vorn!" becomes "hey vorn".
      spaceDue_ = !text_.empty();
      return;
    }
    if (spaceDue_) text_ += ' ';
    spaceDue_ = false;
    text_ += piece;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool spaceDue_ = false;
};

std::string joinedFrom(const std::vector<std::string>& characters, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < characters.size(); ++i) out += characters[i];
  return out;
}

// Counts characters as a reader sees them, not bytes, so it fits the counts from spelledLength()
// and never cuts an accented letter in two.
std::string dropped(std::string_view text, std::size_t count) { return joinedFrom(VornShared::graphemes(text), count); }

std::size_t length(std::string_view text) { return VornShared::graphemes(text).size(); }

enum class Trim { spaces, spacesAndMarks, spacesAndPunctuation };

// White space goes in each mode; the mode only says what else goes with it. For "fix it!" the
// marks mode keeps the "!" and the punctuation mode drops it.
bool trimmed(UChar32 c, Trim how) {
  if (u_isUWhiteSpace(c)) return true;
  switch (how) {
    case Trim::spaces:
      return false;
    case Trim::spacesAndMarks:
      return c == ',' || c == ':';
    case Trim::spacesAndPunctuation:
      return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
  }
  return false;
}

// The text without the characters of `how` at both ends.
std::string trim(std::string_view text, Trim how) {
  // Works in UTF-16 but moves by whole code points, so a surrogate pair is never split.
  icu::UnicodeString all = unicode(text);
  int32_t start = 0, end = all.length();
  while (start < end && trimmed(all.char32At(start), how)) start = all.moveIndex32(start, 1);
  while (end > start) {
    int32_t before = all.moveIndex32(end, -1);
    if (!trimmed(all.char32At(before), how)) break;
    end = before;
  }
  return utf8(all.tempSubStringBetween(start, end));
}

// The phrase has to end at a word's end and have more after it: "vorn stop" starts with "vorn",
// while "vornado" and "vorn" alone don't.
bool startsWithWords(std::string_view folded, std::string_view phrase) {
  return folded.size() > phrase.size() && folded.starts_with(phrase) && folded[phrase.size()] == ' ';
}

// `what` must not be empty, or the search would stay at the same place for ever.
std::string replacedAll(std::string text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  for (auto found = text.find(what); found != std::string::npos; found = text.find(what, at)) {
    out.append(text, at, found - at);
    out += with;
    at = found + what.size();
  }
  out.append(text, at);
  return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // Runs once more when a separator ends the text, and the empty piece is skipped like any other:
  // "a,,b," gives "a" and "b".
  while (at <= text.size()) {
    auto cut = text.find(separator, at);
    if (cut == std::string_view::npos) cut = text.size();
    if (cut > at) pieces.emplace_back(text.substr(at, cut - at));
    at = cut + 1;
  }
  return pieces;
}

// The file name without its extension; a name that only begins with a dot has none.
std::string withoutExtension(std::string_view name) {
  auto slash = name.rfind('/');
  std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  auto dot = name.rfind('.');
  // A dot counts only past the first character of the file name: "src/app.ts" becomes "src/app",
  // while "src/.env" and "v1.2/readme" stay whole.
  if (dot == std::string_view::npos || dot <= base) return std::string(name);
  return std::string(name.substr(0, dot));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

// The rest of `text` once `phrase` is dropped, when its folded form starts with the phrase and more.
std::optional<std::string> afterPhrase(const std::string& text, std::string_view phrase) {
  // The test is made on the folded text and the cut on the original, so the rest keeps its
  // capitals and punctuation.
  if (!startsWithWords(Speaking::folded(text), phrase)) return std::nullopt;
  return dropped(text, Speaking::spelledLength(phrase, text));
}

}  // namespace

std::string Speaking::folded(std::string_view text) {
  Folding folding;
  for (const auto& character : VornShared::graphemes(text)) folding.add(character);
  return folding.text();
}

// How many characters of `text` spell `phrase`, found by folding one more at a time until the
// forms are equal. For "hey vorn" in "Hey, Vorn, fix it" they are equal after 9 characters; the
// comma that follows is taken too, which gives 10 and leaves " fix it".
std::size_t Speaking::spelledLength(std::string_view phrase, std::string_view text) {
  const std::string goal = folded(phrase);
  const auto characters = VornShared::graphemes(text);
  // The answer when the phrase is never spelled out: the whole text.
  std::size_t count = characters.size();
  Folding folding;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    folding.add(characters[i]);
    if (folding.text() == goal) {
      count = i + 1;
      break;
    }
    // The folded prefix only grows: once it leaves the phrase it never comes back.
    if (!goal.starts_with(folding.text())) break;
  }
  while (count < characters.size() && (characters[count] == "," || characters[count] == ":")) ++count;
  return count;
}

// The order matters: the wake phrase comes before the lead-in and the lead-in before the name, so
// each is looked for at the start of what the one before left. Neither loop stops at a match, so a
// later phrase of the table can still be taken off the rest.
Speaking::Addressed Speaking::address(std::string_view said, const std::vector<Entry>& entries) {
  std::string text = trim(said, Trim::spaces);
  for (auto phrase : kWakePhrases)
    if (auto rest = afterPhrase(text, phrase)) text = std::move(*rest);
  bool leadIn = false;
  for (auto phrase : kLeadIns)
    if (auto rest = afterPhrase(text, phrase)) {
      text = std::move(*rest);
      leadIn = true;
    }

  struct Candidate {
    // Points into `entries`; the entry is copied only for the result.
    const Entry* entry;
    std::string name;
    std::size_t length;
  };
  std::vector<Candidate> candidates;
  for (const auto& entry : entries) {
    const std::string* names[] = {entry.title ? &*entry.title : nullptr, entry.project ? &*entry.project : nullptr,
                                  &entry.target};
    for (const auto* name : names) {
      if (!name) continue;
      auto normal = folded(*name);
      // A name with no letter or number folds to nothing and can't be said.
      if (!normal.empty()) candidates.push_back({&entry, normal, length(normal)});
    }
  }
  // The longest name goes first. With "api" and "api server", "api server restart" has to leave
  // "restart"; the shorter name would match too and leave "server restart". The sort is stable, so
  // names of equal length keep the order of the entries, and title, project, target within one.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.length > b.length; });

  const std::string heard = folded(text);
  for (const auto& candidate : candidates) {
    if (heard != candidate.name && !startsWithWords(heard, candidate.name)) continue;
    std::string rest = trim(dropped(text, spelledLength(candidate.name, text)), Trim::spacesAndMarks);
    // After a lead-in the little word that ties the request to the name goes as well: "ask api to
    // restart" leaves "restart" and "demande à api d'ajouter un test" leaves "ajouter un test".
    // Without a lead-in these words belong to the message.
    if (leadIn) {
      auto start = folded(rest);
      if (start.starts_with("to ") || start.starts_with("de ")) rest = dropped(rest, 3);
      if (folded(rest).starts_with("d'")) rest = dropped(rest, 2);
    }
    return {*candidate.entry, std::move(rest)};
  }
  // No name matched; the text comes back without its wake phrase and lead-in.
  return {std::nullopt, std::move(text)};
}

// A name that was said wins over `focus`, and a focus that is no longer among the entries counts
// as none. With no entry at all, the words become a request of their own.
VoiceCommand Speaking::command(std::string_view text, const std::vector<Entry>& entries,
                               const std::optional<std::string>& focus) {
  auto [entry, rest] = address(text, entries);
  // Recognisers may end a sentence with a full stop, and "yes." has to match like "yes".
  std::string said = trim(rest, Trim::spacesAndPunctuation);
  if (!entry && focus) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id() == *focus; });
    if (found != entries.end()) entry = *found;
  }
  if (!entry) {
    // A request keeps its closing punctuation, as it is passed on and not matched.
    std::string request = trim(rest, Trim::spacesAndMarks);
    if (request.empty()) return {VoiceCommand::nothing{}};
    return {VoiceCommand::request{std::move(request)}};
  }
  if (said.empty()) return {VoiceCommand::nothing{}};
  return command(said, *entry, said);
}

// The target is already known here. Its own name is taken off when it leads, but words that seem
// to name another entry are left whole and still go to `to`.
VoiceCommand Speaking::followUp(std::string_view text, const Entry& to, const std::vector<Entry>& entries) {
  auto addressed = address(text, entries);
  std::string working =
      addressed.entry && addressed.entry->id() == to.id() ? std::move(addressed.rest) : std::string(text);
  // Two forms of the same words: `message` keeps the punctuation for sending, `said` drops it for
  // matching.
  std::string message = trim(working, Trim::spacesAndMarks);
  std::string said = trim(working, Trim::spacesAndPunctuation);
  if (said.empty()) return {VoiceCommand::nothing{}};
  return command(said, to, message);
}

// Only a question that waits for the person and was read with enough confidence is answered;
// otherwise the words go as a plain message. The answers are tried first, then the choice that
// takes typed text, and when neither fits the result names only the entry.
VoiceCommand Speaking::command(std::string_view said, const Entry& entry, std::string_view message) {
  const auto& question = entry.question;
  if (!entry.needsYou || !question || question->confidence == VornShared::Confidence::unsure)
    return {VoiceCommand::message{entry.id(), std::string(message)}};
  // Choices of another kind are kept out, so that saying a number or label can't pick the typed
  // one as if it were an answer.
  std::vector<Choice> answers;
  std::copy_if(question->choices.begin(), question->choices.end(), std::back_inserter(answers),
               [](const Choice& c) { return c.kind == ChoiceKind::answer; });
  if (question->ask && question->ask->severalAnswers) {
    // With several answers, submitting is looked for first, then ticks. Words that give no tick
    // fall through to the typed choice below.
    if (submitWords().contains(folded(said))) return {VoiceCommand::submit{entry.id()}};
    if (auto keys = ticks(said, answers); !keys.empty()) return {VoiceCommand::ticks{entry.id(), std::move(keys)}};
  } else if (auto picked = choice(said, answers)) {
    return {VoiceCommand::answer{entry.id(), picked->key, picked->label}};
  }
  // The first choice that takes text gets the words as said, not folded.
  for (const auto& each : question->choices)
    if (each.kind == ChoiceKind::typed) return {VoiceCommand::typed{entry.id(), each.key, std::string(said)}};
  return {VoiceCommand::unmatched{entry.id()}};
}

// Goes from the surest match to the loosest: the number, the whole label, a shared beginning, and
// last the French yes or no put into English.
std::optional<Choice> Speaking::choice(std::string_view text, const std::vector<Choice>& among) {
  const std::string heard = folded(text);
  // Nothing a word can be made of (an emoji, a lone sign): it would prefix every label.
  if (heard.empty()) return std::nullopt;
  // A number that is no choice's key isn't an error; it may still begin a label, as "3" does for
  // "3 files".
  if (auto n = number(heard); n && !among.empty())
    for (const auto& each : among)
      if (each.key == *n) return each;
  std::vector<std::string> labels;
  labels.reserve(among.size());
  for (const auto& each : among) labels.push_back(folded(each.label));
  for (std::size_t i = 0; i < among.size(); ++i)
    if (labels[i] == heard) return among[i];
  std::optional<std::size_t> best;
  std::size_t bestLength = 0;
  // Either side may be the longer one: "yes" begins "Yes, allow once", and "no thanks" goes on
  // from "No". The shortest label wins as the closest: "yes" takes "Yes, allow once" (15
  // characters) over "Yes, always allow" (17). On a tie the earlier choice stays.
  for (std::size_t i = 0; i < among.size(); ++i) {
    if (!labels[i].starts_with(heard) && !startsWithWords(heard, labels[i])) continue;
    std::size_t n = length(among[i].label);
    if (!best || n < bestLength) best = i, bestLength = n;
  }
  if (best) return among[*best];
  // Comes last, so that labels in French match as they are. Both words are three bytes, hence the
  // 3: "oui merci" becomes "yes merci", which matches "Yes". The new text begins with neither
  // French word, so this calls itself once at most.
  for (auto [french, english] : {std::pair{"oui", "yes"}, std::pair{"non", "no"}})
    if (heard == french || heard.starts_with(std::string(french) + " "))
      return choice(std::string(english) + heard.substr(3), among);
  return std::nullopt;
}

// Joining words become commas and each piece is matched alone: "tick one and three" gives "tick
// one" and "three", so keys 1 and 3. A piece that matches nothing is skipped, and a key said twice
// stands once, in the order first said.
std::vector<std::int64_t> Speaking::ticks(std::string_view text, const std::vector<Choice>& among) {
  std::string joined = replacedAll(replacedAll(folded(text), " and ", ","), " et ", ",");
  std::vector<std::int64_t> keys;
  for (auto piece : split(joined, ',')) {
    piece = trim(piece, Trim::spaces);
    if (piece.empty()) continue;
    for (auto prefix : kTickPrefixes)
      if (piece.starts_with(prefix)) {
        piece.erase(0, prefix.size());
        break;
      }
    auto picked = choice(piece, among);
    if (picked && std::find(keys.begin(), keys.end(), picked->key) == keys.end()) keys.push_back(picked->key);
  }
  return keys;
}

// Expects folded text. A leading word and then a closing one are dropped, and exactly one word has
// to be left: "the second one" goes to "second one", then "second", which is 2.
std::optional<std::int64_t> Speaking::number(std::string_view folded) {
  auto words = split(folded, ' ');
  if (!words.empty() && listed(kNumberLeads, words.front())) words.erase(words.begin());
  // Only with two words left, so that "one" alone, or after "number", still means 1.
  if (words.size() == 2 && listed(kNumberTails, words.back())) words.pop_back();
  if (words.size() != 1) return std::nullopt;
  const std::string& word = words.front();
  if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    auto digits = word.find_first_not_of('0');
    // A single digit from 1 to 9, with zeros allowed before it: "07" is 7, while "0" and "10" are
    // no number.
    if (digits == std::string::npos || word.size() - digits != 1) return std::nullopt;
    return word[digits] - '0';
  }
  auto found = numberWords().find(word);
  if (found == numberWords().end()) return std::nullopt;
  return found->second;
}

bool Speaking::isGo(std::string_view text) { return goPhrases().contains(folded(text)); }

// An unknown key, a choice that isn't an answer and an answer that declines are false whatever the
// risk. For the others a risky level is enough by itself; else it depends on whether the command's
// preview had to be shortened.
bool Speaking::needsKeyPress(const VornShared::Question& question, std::int64_t key) {
  auto found =
      std::find_if(question.choices.begin(), question.choices.end(), [&](const Choice& c) { return c.key == key; });
  if (found == question.choices.end() || found->kind != ChoiceKind::answer || found->declines) return false;
  if (question.risk && question.risk->level == VornShared::Risk::Level::risky) return true;
  return question.command && VornShared::CommandText::preview(*question.command, 4, 300).shortened();
}

// Takes names of at least two characters and at most four words, until the limit is reached, and
// none twice whatever the case.
void Speaking::addWord(std::string_view given, std::vector<std::string>& words) {
  std::string word = trim(given, Trim::spaces);
  if (length(word) < 2 || split(word, ' ').size() >= 5 || words.size() >= vocabularyLimit) return;
  if (std::any_of(words.begin(), words.end(), [&](const std::string& w) { return sameIgnoringCase(w, word); })) return;
  words.push_back(word);
  std::string spaced = word;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  // The spoken form is added beside the written one: "vorn-kit" also gives "vorn kit". It passes
  // the same checks, so "a-b-c-d-e" is kept but its five words aren't. With no hyphen or
  // underscore left, the second call goes no deeper.
  if (spaced != word) addWord(spaced, words);
}

// The order is a ranking, since addWord() refuses everything past the limit: names of entries come
// first, then task folders, and files get what room is left.
std::vector<std::string> Speaking::vocabulary(const std::vector<Entry>& entries,
                                              const std::vector<VornShared::TaskRecap>& tasks,
                                              const std::vector<std::string>& files) {
  std::vector<std::string> words;
  for (const auto& entry : entries) {
    addWord(entry.target, words);
    if (entry.project) addWord(*entry.project, words);
    if (entry.root) addWord(PlainText::lastPathComponent(*entry.root), words);
    if (entry.title) addWord(*entry.title, words);
  }
  for (const auto& task : tasks) addWord(PlainText::lastPathComponent(task.folder), words);
  for (const auto& file : files) {
    addWord(file, words);
    // A bare name under three characters is left out: "a.c" adds no "a". For a file without an
    // extension this is the same word again, which addWord() refuses.
    if (auto bare = withoutExtension(file); length(bare) >= 3) addWord(bare, words);
  }
  return words;
}

}  // namespace VornKit
