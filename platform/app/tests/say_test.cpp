// What the app says reaches the person in their language: no sentence is
// handed to the screen as a bare literal, every text looked up through `L`
// and every help line of the command table has its French form, and with
// the app in French a walk through the commands prints no English.
#include "app_world.h"
#include "main_bundle.h"
#include "test_paths.h"

#include "vornkit/cloud_kit/fake_cloud.h"
#include "vornshared/runtime/bundle.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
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

std::map<std::string, std::string> frenchTable() {
  auto parsed = nlohmann::json::parse(readFile(appFolder() + "/fr.lproj/Localizable.json"));
  return parsed.get<std::map<std::string, std::string>>();
}

std::vector<fs::path> appSources() {
  std::vector<fs::path> out;
  for (const auto& file : fs::directory_iterator(appFolder()))
    if (file.path().extension() == ".cpp") out.push_back(file.path());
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
    out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  ++at;
  return out;
}

// The texts a source looks up: the literals that are an `L(…)` call's own
// arguments (at its first level, outside the braces of the pieces filled
// in, as both sides of a `?:`), neighbouring literals joined as the
// compiler joins them.
std::vector<std::string> keysLookedUp(const std::string& code) {
  std::vector<std::string> keys;
  for (std::size_t start = code.find("L("); start != std::string::npos; start = code.find("L(", start + 2)) {
    if (start > 0 && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_')) continue;
    int parens = 1, braces = 0;
    std::optional<std::string> joining;
    for (std::size_t at = start + 2; at < code.size() && parens > 0;) {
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
      if (ch == '\'') {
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

TEST(VornAppSay, EveryTextLookedUpHasItsFrenchFormWithTheSamePieces) {
  const auto french = frenchTable();
  auto pieces = [](const std::string& text) {
    std::vector<std::string> out;
    const std::regex placeholder("%(@|lld|ld|d)");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) out.push_back(it->str());
    return out;
  };
  std::size_t keys = 0;
  for (const auto& file : appSources())
    for (const auto& key : keysLookedUp(readFile(file))) {
      ++keys;
      EXPECT_TRUE(french.contains(key)) << file.filename().string() << ": “" << key << "”";
    }
  EXPECT_GT(keys, 0u);
  // A French form whose pieces differ from its key's is never used.
  for (const auto& [english, form] : french) EXPECT_EQ(pieces(form), pieces(english)) << english;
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

}  // namespace
}  // namespace VornKitTest
