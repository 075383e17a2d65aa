// What the app says reaches the person in their language: no sentence is
// handed to the screen as a bare literal, every text looked up through `L`
// and every help line of the command table has its French form, and with
// the app in French a walk through the commands prints no English.
#include "app_world.h"
#include "base/utf8/utf8.h"
#include "main_bundle.h"
#include "rows.h"
#include "test_paths.h"

#include "vornkit/cloud_kit/fake_cloud.h"
#include "vornkit/sounds/vorn_sound.h"
#include "vornkit/tasks/task_plan.h"
#include "vornkit/voice/voice_key.h"
#include "vornshared/models/live_step.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/words/words.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ranges>
#include <regex>
#include <set>
#include <sstream>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

std::string appFolder() { return test_paths::source_dir() + "/platform/app"; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The app's own words ("Localizable"), or the service's ("Core").
std::map<std::string, std::string> frenchTable(const std::string& name = "Localizable") {
  auto parsed = nlohmann::json::parse(readFile(appFolder() + "/fr.lproj/" + name + ".json"));
  return parsed.get<std::map<std::string, std::string>>();
}

std::vector<fs::path> appSources() {
  std::vector<fs::path> out;
  for (const auto& file : fs::directory_iterator(appFolder()))
    if (file.path().extension() == ".cpp") out.push_back(file.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> sourcesUnder(const std::string& folder) {
  std::vector<fs::path> out;
  for (const auto& file : fs::recursive_directory_iterator(test_paths::source_dir() + folder))
    if (file.path().extension() == ".cpp" || file.path().extension() == ".h") out.push_back(file.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every source whose texts the app shows: its own and those of the two
// libraries below it, which look theirs up in the same table.
std::vector<fs::path> lookingUpSources() {
  std::vector<fs::path> out = appSources();
  for (const char* library : {"/VornShared/src", "/VornKit/src"})
    std::ranges::copy(sourcesUnder(library), std::back_inserter(out));
  std::sort(out.begin(), out.end());
  return out;
}

// The literal starting at `at` (its opening quote), unescaped; `at` ends past it.
std::string literalAt(const std::string& code, std::size_t& at) {
  std::string out;
  for (++at; at < code.size() && code[at] != '"'; ++at) {
    if (code[at] != '\\') {
      out += code[at];
      continue;
    }
    const char escaped = code[++at];
    if (escaped == 'u' || escaped == 'U') {
      const std::size_t digits = escaped == 'u' ? 4 : 8;
      utf8::append(out, static_cast<char32_t>(std::stoul(code.substr(at + 1, digits), nullptr, 16)));
      at += digits;
      continue;
    }
    out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  ++at;
  return out;
}

// The code with its comments blanked, so that an example in one is no
// look-up; literals are kept whole, "//" in a link included.
std::string withoutComments(std::string code) {
  for (std::size_t at = 0; at < code.size();) {
    if (code[at] == '"') {
      literalAt(code, at);
    } else if (code[at] == '\'' && at > 0 && !std::isalnum(static_cast<unsigned char>(code[at - 1]))) {
      // A character literal ('"' among them), but not a digit separator.
      const auto close = code.find('\'', at + (code[at + 1] == '\\' ? 3 : 2));
      at = close == std::string::npos ? code.size() : close + 1;
    } else if (code.compare(at, 2, "//") == 0) {
      for (; at < code.size() && code[at] != '\n'; ++at) code[at] = ' ';
    } else if (code.compare(at, 2, "/*") == 0) {
      const auto end = std::min(code.find("*/", at + 2) + 2, code.size());
      for (; at < end; ++at)
        if (code[at] != '\n') code[at] = ' ';
    } else {
      ++at;
    }
  }
  return code;
}

// Helpers that hand the text they are given to `L` as its key, by the file
// that holds them: a literal given to one is looked up as if given to `L`.
const std::map<std::string, std::string> kHandsToL{
    {"agent_kind.cpp", "minutesText"},      {"talk_words.cpp", "withTurns"}, {"undo_words.cpp", "once"},
    {"phone_answering.cpp", "unavailable"}, {"inbox_model.cpp", "add"},      {"cloud.cpp", "counted"}};

// The texts a source looks up: the literals that are an `L(…)` call's own
// arguments (at its first level, outside the braces of the pieces filled
// in, as both sides of a `?:`), neighbouring literals joined as the
// compiler joins them. `helper` names a call that is read as `L` is.
std::vector<std::string> keysLookedUp(const std::string& source, const std::string& helper = "L") {
  const std::string code = withoutComments(source);
  const std::string call = helper + "(";
  std::vector<std::string> keys;
  for (std::size_t start = code.find(call); start != std::string::npos; start = code.find(call, start + call.size())) {
    if (start > 0 && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_')) continue;
    int parens = 1, braces = 0;
    std::optional<std::string> joining;
    for (std::size_t at = start + call.size(); at < code.size() && parens > 0;) {
      const char ch = code[at];
      if (ch == '"') {
        // A literal compared with is a word matched, not a text looked up.
        const auto before = code.find_last_not_of(" \n", at - 1);
        const bool compared = before != std::string::npos && before > 0 && code[before] == '=' &&
                              (code[before - 1] == '=' || code[before - 1] == '!');
        std::string text = literalAt(code, at);
        if (parens == 1 && braces == 0 && !compared) joining = joining.value_or("") + text;
        continue;
      }
      // A character literal, but not a digit separator (60'000).
      if (ch == '\'' && !std::isalnum(static_cast<unsigned char>(code[at - 1]))) {
        at = code.find('\'', at + (code[at + 1] == '\\' ? 3 : 2)) + 1;
        continue;
      }
      if (!std::isspace(static_cast<unsigned char>(ch)) && joining) keys.push_back(*std::exchange(joining, {}));
      parens += ch == '(' ? 1 : ch == ')' ? -1 : 0;
      braces += ch == '{' ? 1 : ch == '}' ? -1 : 0;
      ++at;
    }
  }
  return keys;
}

// Every text a source looks up, its helpers' included.
std::vector<std::string> textsLookedUp(const fs::path& file) {
  const auto code = readFile(file);
  auto keys = keysLookedUp(code);
  if (auto helper = kHandsToL.find(file.filename().string()); helper != kHandsToL.end())
    std::ranges::move(keysLookedUp(code, helper->second), std::back_inserter(keys));
  return keys;
}

std::string shortPath(const fs::path& file) { return fs::relative(file, test_paths::source_dir()).string(); }

TEST(VornAppSay, NoSentenceReachesTheScreenAsABareLiteral) {
  // A literal holding words, or a format of one, handed straight to what says it.
  const std::regex bare(
      R"re(((^|[^:\w])(say|message|print)\(\s*(fmt::format\(\s*)?|\bsay(After|Transfer)\([^;"]*,\s*)"[^"]*[A-Za-z])re");
  for (const auto& file : appSources()) {
    const auto code = readFile(file);
    for (std::sregex_iterator it(code.begin(), code.end(), bare), end; it != end; ++it) {
      const auto line = std::count(code.begin(), code.begin() + it->position(), '\n') + 1;
      ADD_FAILURE() << file.filename().string() << ":" << line << ": " << it->str();
    }
  }
}

TEST(VornAppSay, TheLookUpsAreReadAsTheCompilerReadsThem) {
  struct Case {
    const char* code;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {R"(L("Two " "halves"))", {"Two halves"}},
      {R"(L(done ? "Went." : "Stayed.", {n}))", {"Went.", "Stayed."}},
      {R"(L("%@ said %@", {L("it"), "raw"}))", {"%@ said %@", "it"}},
      {R"(L(word == "on" ? "On." : "Off."))", {"On.", "Off."}},
      {R"(L("\u00ab%@\u00a0\u00bb"))", {"\u00ab%@\u00a0\u00bb"}},
      {R"(L(key, {ms / 60'000}); L("After"))", {"After"}},
      {"// L(\"In a comment\")\n/* L(\"Nor here\") */ L(\"See https://x\")", {"See https://x"}},
      {R"(Lx("Not it"); myL("Nor it"))", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysLookedUp(c.code), c.keys) << c.code;
  EXPECT_EQ(keysLookedUp(R"(once("Undo"); L("Kept"))", "once"), std::vector<std::string>{"Undo"});
}

TEST(VornAppSay, EveryTextLookedUpHasItsFrenchFormWithTheSamePieces) {
  const auto french = frenchTable();
  auto pieces = [](const std::string& text) {
    std::vector<std::string> out;
    const std::regex placeholder("%(@|lld|ld|d|u)");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) out.push_back(it->str());
    return out;
  };
  std::set<std::string> missing;
  std::size_t keys = 0;
  for (const auto& file : lookingUpSources())
    for (const auto& key : textsLookedUp(file)) {
      ++keys;
      if (!french.contains(key)) missing.insert(fmt::format("{}: “{}”", shortPath(file), key));
    }
  EXPECT_GT(keys, 0u);
  EXPECT_TRUE(missing.empty()) << missing.size() << " texts have no French form:\n"
                               << fmt::format("{}", fmt::join(missing, "\n"));
  // A French form whose pieces differ from its key's is never used.
  for (const auto& [english, form] : french) EXPECT_EQ(pieces(form), pieces(english)) << english;
}

// Texts kept in a table of cases and looked up by a variable: each case's
// English, as the library gives it, has its French form.
TEST(VornAppSay, EveryCaseOfTheLibrariesTablesHasItsFrenchForm) {
  const auto french = frenchTable();
  std::vector<std::string> texts;
  for (const auto& starter : VornKit::Starter::allCases())
    texts.insert(texts.end(), {starter.title(), starter.ask(), starter.prompt()});
  // The function key is "fn" in every language.
  for (VornKit::VoiceKey key : VornKit::VoiceKey::allCases())
    if (key.rawValue() != "fn") texts.insert(texts.end(), {key.name(), key.menuName()});
  for (auto sound : VornKit::vornSounds) texts.push_back(VornKit::name(sound));
  for (const auto& text : texts) EXPECT_TRUE(french.contains(text)) << "“" << text << "”";
}

TEST(VornAppSay, EveryHelpLineOfTheCommandTableHasItsFrenchForm) {
  const auto french = frenchTable();
  for (const auto& group : VornApp::commandTable()) {
    EXPECT_TRUE(french.contains(std::string(group.name))) << group.name;
    for (const auto& command : group.commands) {
      EXPECT_TRUE(french.contains(std::string(command.help))) << command.name << ": " << command.help;
      for (const auto& action : command.actions)
        EXPECT_TRUE(french.contains(std::string(action.help))) << command.name << " " << action.name;
    }
  }
}

// True when the line holds a word no French sentence has. What the person
// types stays as typed, so it is taken out first: <arguments>, [choices],
// `commands` and quoted words.
bool readsEnglish(const std::string& line) {
  static const std::set<std::string> english{
      "the",  "is",  "isn't", "are", "and",  "of",   "to",      "with",  "from", "this", "that",  "what", "which",
      "your", "you", "not",   "its", "an",   "by",   "has",     "there", "no",   "was",  "it",    "for",  "been",
      "can",  "be",  "when",  "yet", "only", "here", "nothing", "every", "now",  "asks", "aren't"};
  static const std::regex typed(R"re(<[^>]*>|\[[^\]]*\]|`[^`]*`|«[^»]*»|“[^”]*”)re");
  const std::string shown = std::regex_replace(line, typed, " ");
  std::string word;
  for (std::size_t i = 0; i <= shown.size(); ++i) {
    const unsigned char ch = i < shown.size() ? shown[i] : ' ';
    if (std::isalpha(ch) || ch == '\'' || ((ch == '-' || ch == '_') && !word.empty())) {
      word += static_cast<char>(std::tolower(ch));
    } else {
      if (english.contains(word)) return true;
      word.clear();
    }
  }
  return false;
}

TEST(VornAppSay, TheEnglishTellsOfAnEnglishLineAndPassesAFrenchOne) {
  for (const char* line : {"No agent “w3” is listed.", "the tasks whose work isn't pushed yet", "Sent, and allowed."})
    EXPECT_TRUE(readsEnglish(line)) << line;
  for (const char* line : {"Aucun agent « w3 » n’est listé.", "  talk ask <from> <to> <words>  un agent en interroge",
                           "  explain               on", "Envoyé."})
    EXPECT_FALSE(readsEnglish(line)) << line;
}

// The service's sentences as its sources write them, a format's pieces
// ("{}") as "%@": every refusal's message (a `Failure::<code>(…)` given a
// literal or a format of one) and every reason of the risk rules (a literal
// of their folders that opens with a capitalised word and a space).
struct ServiceText {
  std::string where;
  std::string text;
};

std::string asTemplate(const std::string& format) {
  return std::regex_replace(format, std::regex(R"(\{[^{}]*\})"), "%@");
}

// The literal at `at` with those the compiler joins to it.
std::string joinedLiteralAt(const std::string& code, std::size_t at) {
  std::string text;
  while (at < code.size() && code[at] == '"') {
    text += literalAt(code, at);
    at = code.find_first_not_of(" \n", at);
  }
  return text;
}

std::vector<ServiceText> serviceRefusals() {
  const std::regex refusal(R"re(\bFailure::[a-z_]+\(\s*(fmt::format\(\s*)?")re");
  std::vector<ServiceText> out;
  for (const auto& file : sourcesUnder("/core/src")) {
    const auto code = withoutComments(readFile(file));
    for (std::sregex_iterator it(code.begin(), code.end(), refusal), end; it != end; ++it)
      out.push_back({shortPath(file), asTemplate(joinedLiteralAt(code, it->position() + it->length() - 1))});
  }
  return out;
}

// The literals of `code` (its comments blanked) that `reads` takes for the
// person's words, as templates.
std::vector<std::string> textsIn(const std::string& code, const std::regex& reads) {
  std::vector<std::string> out;
  for (std::size_t at = code.find('"'); at != std::string::npos; at = code.find('"', at)) {
    // A quote as a character literal ('"') opens no text.
    if (at > 0 && code[at - 1] == '\'') {
      ++at;
      continue;
    }
    // A literal compared with is a word matched, not a text given.
    const auto before = code.find_last_not_of(" \n", at - 1);
    const bool compared = before != std::string::npos && before > 0 && code[before] == '=' &&
                          (code[before - 1] == '=' || code[before - 1] == '!');
    std::string text = literalAt(code, at);
    // With those the compiler joins to it.
    for (auto next = code.find_first_not_of(" \n", at); next != std::string::npos && code[next] == '"';
         next = code.find_first_not_of(" \n", at))
      text += literalAt(code, at = next);
    if (!compared && std::regex_search(text, reads)) out.push_back(asTemplate(text));
  }
  return out;
}

// The same, of the sources under `folders`.
std::vector<ServiceText> textsUnder(std::initializer_list<const char*> folders, const std::regex& reads) {
  std::vector<ServiceText> out;
  for (const char* folder : folders)
    for (const auto& file : sourcesUnder(folder))
      for (auto& text : textsIn(withoutComments(readFile(file)), reads))
        out.push_back({shortPath(file), std::move(text)});
  return out;
}

// A reason of the risk rules opens with a capitalised word and has no full stop.
std::vector<ServiceText> riskReasons() {
  return textsUnder({"/core/src/risk", "/core/src/risk_rating"}, std::regex(R"re(^[A-Z][a-z'-]+ )re"));
}

// A sentence, or the opening of one that a reason ends; its first word may
// be a name ("GitHub").
const std::regex kSentence(R"re(^[A-Z][A-Za-z'-]+ .*(\.|…|: )$)re");

// The lines of tasks, their undo and the agents' set-up.
std::vector<ServiceText> taskAndSetUpLines() {
  return textsUnder(
      {"/core/src/task", "/core/src/task_start", "/core/src/snapshot", "/core/src/setup_agents_jobs", "/core/src/away"},
      kSentence);
}

// What the service says of the agents' talk, of the answers and allowances
// it gives, of the cloud machine, moves and transfers, and of a goal split
// into parts. The talk tools' outcomes and the prompts that tell an agent
// what to do are said to the agent, and an agent's empty prompt is read off
// its screen: none is shown to the person. They are known by their opening.
std::vector<ServiceText> talkCloudAndConductorLines() {
  static const std::set<std::string> notShown{
      "It waits for the user's approval.",
      "It will be delivered when the other agent is free.",
      "You are sending messages too fast, so it waits for the user.",
      "This conversation has had six turns without the user, so it is paused until they let it go on.",
      "You and the other agent are sending too fast, so the conversation is paused for the user.",
      "Thread %@. %@ Use check_messages to see replies.",
      "This is a question only.",
      "You're continuing a task begun on the user's Mac",
      "Vorn Cloud paused while you waited",
      "Ask anything…"};
  auto opening = [](const ServiceText& line) {
    return std::ranges::find_if(notShown, [&](const std::string& start) { return line.text.starts_with(start); });
  };
  auto lines = textsUnder({"/core/src/talk", "/core/src/allow", "/core/src/answering", "/core/src/cloud",
                           "/core/src/moving", "/core/src/transfer", "/core/src/conductor", "/core/src/conductor_call"},
                          kSentence);
  // Each opening is still in the sources; a stale one could hide a new
  // sentence for the person.
  std::set<std::string> kept;
  for (const auto& line : lines)
    if (auto start = opening(line); start != notShown.end()) kept.insert(*start);
  EXPECT_EQ(kept, notShown);
  std::erase_if(lines, [&](const ServiceText& line) { return opening(line) != notShown.end(); });
  return lines;
}

// What the service says of starting an agent, of committing and pushing
// with git, of review comments and of its own requests. What the question
// readers write is shown as the question itself, not through the table,
// so they are not read.
std::vector<ServiceText> launchGitAndRequestLines() {
  return textsUnder({"/core/src/launching", "/core/src/ready", "/core/src/git", "/core/src/commit_call",
                     "/core/src/review", "/core/src/service"},
                    kSentence);
}

// The entry of `table` that translates `text`: the text itself, or, for
// the opening of a sentence the service goes on to fill in (a verb of the
// sentences about a file, a prefix), a template that opens with it.
std::optional<std::string> coreEntry(const std::map<std::string, std::string>& table, const std::string& text) {
  for (auto it = table.lower_bound(text); it != table.end() && it->first.starts_with(text); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(text.size());
    if (rest.empty() || rest.starts_with("%@") || rest.starts_with(" %@")) return it->first;
  }
  return std::nullopt;
}

std::string filled(std::string text) {
  for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at)) text.replace(at, 2, "x");
  return text;
}

TEST(VornAppSay, TheServicesTextsAreReadFromItsSources) {
  const std::string code = R"(
    // return Failure::stale("In a comment.");
    if (c == '"') return std::unexpected(Failure::busy("Too many " "at once."));
    return Failure::no_such_agent(
        fmt::format("{} is not in the inbox", target));)";
  const std::regex refusal(R"re(\bFailure::[a-z_]+\(\s*(fmt::format\(\s*)?")re");
  const auto plain = withoutComments(code);
  std::vector<std::string> found;
  for (std::sregex_iterator it(plain.begin(), plain.end(), refusal), end; it != end; ++it)
    found.push_back(asTemplate(joinedLiteralAt(plain, it->position() + it->length() - 1)));
  EXPECT_EQ(found, (std::vector<std::string>{"Too many at once.", "%@ is not in the inbox"}));
  // A sentence split over lines is read whole; a word compared with and a
  // quote as a character are no sentences.
  const std::string lines = R"(
    if (word == "Stop it now.") return '"';
    return "Nothing moves by itself. \"Go\" "
           "still works.";
    fail(fmt::format("It stopped ({}), so it stayed.", why));
    fail("GitHub refused it.");
    log("moved");)";
  EXPECT_EQ(textsIn(lines, kSentence),
            (std::vector<std::string>{"Nothing moves by itself. \"Go\" still works.", "It stopped (%@), so it stayed.",
                                      "GitHub refused it."}));
}

TEST(VornAppSay, EveryRefusalReasonAndTaskLineOfTheServiceHasItsFrenchForm) {
  const auto core = frenchTable("Core");
  const VornShared::WordTable table({core.begin(), core.end()});
  auto texts = serviceRefusals();
  const auto reasons = riskReasons();
  const auto lines = taskAndSetUpLines();
  const auto more = talkCloudAndConductorLines();
  const auto launchAndGit = launchGitAndRequestLines();
  // Each scan finds what it looks for; an empty one would pass any table.
  ASSERT_GT(texts.size(), 30u);
  ASSERT_GT(reasons.size(), 50u);
  ASSERT_GT(lines.size(), 50u);
  ASSERT_GT(more.size(), 100u);
  ASSERT_GT(launchAndGit.size(), 40u);
  for (const auto& found : {reasons, lines, more, launchAndGit}) texts.insert(texts.end(), found.begin(), found.end());
  std::set<std::string> missing;
  for (const auto& [where, text] : texts) {
    auto key = coreEntry(core, text);
    if (!key) {
      missing.insert(fmt::format("{}: “{}”", where, text));
      continue;
    }
    // The entry is the one that wins, not shadowed by a wider template.
    EXPECT_EQ(table.say(filled(*key)), filled(core.at(*key))) << *key;
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " service texts have no French form:\n"
                               << fmt::format("{}", fmt::join(missing, "\n"));
  for (const auto& [english, form] : core) {
    auto count = [](const std::string& s) {
      return std::ranges::distance(std::views::split(s, std::string_view("%@"))) - 1;
    };
    EXPECT_EQ(count(form), count(english)) << english;
  }
}

class VornAppInFrench : public ::testing::Test, public AppWorld {
 protected:
  VornAppInFrench() {
    VornSharedTest::MainBundle::use(std::make_shared<VornShared::Bundle>(appFolder(), std::vector<std::string>{"fr"}));
  }
  ~VornAppInFrench() override { VornSharedTest::MainBundle::use(nullptr); }
};

// The service's own texts here hold no English word, so that every one
// the walk finds is the app's.
TEST_F(VornAppInFrench, AWalkThroughTheCommandsPrintsNoEnglishSentence) {
  service.answer("settings.get", {{"threshold_secs", 60},
                                  {"never_send_to_model", false},
                                  {"provider_key_set", false},
                                  {"model", "m"},
                                  {"model_is_default", true},
                                  {"models", Json::array({"m", "n"})},
                                  {"configured", false},
                                  {"talk_turns", 4},
                                  {"talk_level", "ask_every_time"}});
  service.answer("task.list", {{"tasks", Json::array({{{"task_id", "t1"},
                                                       {"agent", "w1"},
                                                       {"folder", "/p"},
                                                       {"state", "done"},
                                                       {"line", "Fini."},
                                                       {"changed", 2},
                                                       {"failed", true},
                                                       {"undo", true}}})}});
  Json waitingAsk{{"id", 17},
                  {"from", {{"name", "w1"}, {"project", "site"}, {"pane", "w1"}}},
                  {"to", {{"name", "w2"}, {"project", "site"}, {"pane", "w2"}}},
                  {"kind", "ask"},
                  {"thread", "t1"},
                  {"text", "Quel port ?"},
                  {"at", 0},
                  {"status", "waiting"}};
  service.answer("talk.list", {{"threads", Json::array()},
                               {"messages", {waitingAsk}},
                               {"notes", {{{"topic", "ports"}, {"from", "you"}, {"text", "8080 pris"}, {"at", 0}}}},
                               {"allowed", {{{"from", waitingAsk["from"]}, {"to", waitingAsk["to"]}}}}});
  service.answer("inbox.answer", Json::object());
  model->cloudModel().cloudLink.set(std::make_shared<VornKit::FakeCloud>(VornKit::FakeCloud::withMoves()));
  model->cloudModel().readCloud(clock->wall());
  list(Json::array({asking("w1"), entry("w2", "working")}));
  for (const auto& row : port.rows()) commands.numbered.push_back(row.id());
  heard();

  // "?" in the line mode prints the command table's help.
  std::vector<std::string> lines = VornApp::commandHelp();
  for (const char* typed :
       {"1 1", "u", "u", "settings", "tasks", "cloud", "talk", "help cloud", "nonsense", "allow nobody", "t 9"}) {
    type(typed);
    std::istringstream said(heard());
    for (std::string line; std::getline(said, line);) lines.push_back(line);
  }
  // Each page was shown, and in French.
  const auto all = fmt::format("{}", fmt::join(lines, "\n"));
  for (const char* shown :
       {"Rien à annuler.", "Réglages", "Tâches", "Di duver", "Vous attendent", "Boîte de réception"})
    EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
  for (const auto& line : lines) EXPECT_FALSE(readsEnglish(line)) << line;
}

// The live step's words are built in English and translated whole.
TEST(VornAppSay, EveryLiveStepsWordsHaveTheirFrenchForm) {
  const auto core = frenchTable("Core");
  const VornShared::WordTable table({core.begin(), core.end()});
  using Doing = VornShared::Step::Doing;
  for (Doing doing :
       {Doing::edit, Doing::write, Doing::read, Doing::run, Doing::search, Doing::lookUp, Doing::delegate, Doing::plan})
    for (const VornShared::Step& step :
         {VornShared::Step{doing, "notes.txt", 1}, VornShared::Step{doing, {}, 1}, VornShared::Step{doing, {}, 3}}) {
      const auto english = VornShared::LiveStep::english(step);
      const auto french = table.say(english);
      EXPECT_NE(french, english);
      // The file and the count the English names stand in the French too.
      for (const std::string piece : {"notes.txt", "3"}) {
        if (english.find(piece) != std::string::npos) {
          EXPECT_NE(french.find(piece), std::string::npos) << french;
        }
      }
    }
}

// The service writes its refusals and reasons in English; a French app
// shows them in French. The table of the service's words is made once per
// process, so the bundle is French before anything asks for it.
TEST_F(VornAppInFrench, AServiceRefusalAndARiskReasonShowInFrench) {
  Json risky = asking("w1");
  risky["question"]["command"] = "rm -rf build";
  risky["question"]["risk"] = {
      {"level", "risky"}, {"reason", "Deletes folders and everything in them (build)"}, {"source", "rules"}};
  list(Json::array({risky}));
  service.refuse("inbox.answer", "needs_typing", "That answer has to be typed. Answer w1 in its terminal.");
  const auto row = port.rows().front();
  port.select(row);
  EXPECT_EQ(model->inboxModel().answer(row, 1, std::nullopt, std::nullopt), std::nullopt);
  wait(6);
  ASSERT_EQ(service.calls("inbox.answer").size(), 1u);
  EXPECT_EQ(port.refusal(port.rows().front()), "Cette réponse doit être tapée. Répondez à w1 dans son terminal.");

  std::string shown;
  for (const auto& line : VornApp::entryLines(port, port.rows().front(), false, {"u", "n"})) shown += line.text + "\n";
  EXPECT_NE(shown.find("Supprime des dossiers et tout leur contenu (build)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Deletes"), std::string::npos) << shown;
  // The sentence that refuses a standing allowance names the reason too.
  const auto allowed = model->inboxModel().canAllow(port.rows().front());
  ASSERT_FALSE(allowed);
  EXPECT_NE(allowed.error().find("(Supprime des dossiers et tout leur contenu (build))"), std::string::npos)
      << allowed.error();
}

// A message the service puts in its reply to a send, as to a review or a
// request to wait, shows in French too.
TEST_F(VornAppInFrench, TheMessageOfASendsReplyShowsInFrench) {
  Json shown = inboxOf(Json::array({entry("w1", "working"), entry("w2", "working")}));
  shown["overlaps"] = Json::array({{{"id", "o1"},
                                    {"agents", {"w1", "w2"}},
                                    {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                    {"pending", Json::array()},
                                    {"wait", Json::array({{{"agent", "w2"}, {"words", "Attends w1."}}})}}});
  service.answer("inbox.list", shown);
  poll();
  heard();
  service.answer("router.send", {{"outcome", "needs_confirm"},
                                 {"message", "w2 is working. Sending now may interrupt it. Send anyway?"}});
  type("wait w2");
  EXPECT_EQ(heard(),
            "w2 travaille. L’envoyer maintenant pourrait l’interrompre. L’envoyer quand même\u00a0? wait w2 yes le lui "
            "demande quand même.\n");
}

}  // namespace
}  // namespace VornKitTest
