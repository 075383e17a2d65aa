// Every question screen we hold, the real agents' and the made ones,
// answered through inbox.answer against the recording fake pane server:
// the chosen choice's keys go in one send, once, whether the agent takes
// them at once or only after the follow has given up, and the reply is
// the sent key with its label either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "support/service_answer_fixture.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace service_test;

struct Folder {
  const char* dir;  // under core/tests/fixtures/question/
  const char* kind;
};

constexpr Folder kFolders[] = {
    {"claude", "claude"}, {"codex", "codex"},        {"opencode", "opencode"}, {"vibe", "vibe"},
    {"grok", "grok"},     {"real/claude", "claude"}, {"real/codex", "codex"},  {"real/opencode", "opencode"},
};

// The first choice a key picks: of kind "answer".
const question::Choice* first_answer(const question::Question& q) {
  for (const auto& c : q.choices)
    if (c.kind == question::ChoiceKind::answer) return &c;
  return nullptr;
}

// A shell prompt: the agent answered, or has gone.
const std::string kShell = "$ \n";

TEST(AnswerScreens, EveryQuestionGetsItsKeysOnceAndTheSentReply) {
  std::set<std::string> answered;  // the folders with a question answered
  for (const Folder& folder : kFolders) {
    const fs::path dir = fs::path(test_paths::source_dir() + "/core/tests/fixtures/question") / folder.dir;
    for (const auto& file : fs::directory_iterator(dir)) {
      // Each question as first shown: the captures after a key are left out.
      const auto ext = file.path().extension();
      if ((ext != ".txt" && ext != ".ansi") || file.path().stem().has_extension()) continue;
      const std::string name = std::string(folder.dir) + "/" + file.path().filename().string();
      const std::string shown = screen(name);
      const auto q = question::parse_for(folder.kind, shown);
      if (!q || q->confidence != question::Confidence::certain || (q->ask && q->ask->several_answers)) continue;
      const question::Choice* choice = first_answer(*q);
      const auto keys = choice ? q->keys_for(choice->key) : std::nullopt;
      if (!keys) continue;
      std::vector<std::string> sent = {"ada"};
      sent.insert(sent.end(), keys->begin(), keys->end());
      for (const bool takes : {true, false}) {
        SCOPED_TRACE(name + (takes ? ", taken" : ", taken late"));
        Waiting w(shown, folder.kind);
        w.screens(takes ? std::vector{shown, kShell} : std::vector{shown});
        const auto reply = service::answer(w.service, "ada", w.id, choice->key, std::nullopt, Source::mac);
        ASSERT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
        EXPECT_EQ(*reply, nlohmann::json({{"sent", choice->key}, {"label", choice->label}}));
        EXPECT_EQ(w.keys(), Calls{sent});
        EXPECT_EQ(w.calls_of({"pane", "send-text"}), Calls{});
        EXPECT_EQ(w.entry("ada").question.has_value(), !takes);
      }
      answered.insert(folder.dir);
    }
  }
  // Every folder holds questions: none may drop out unseen.
  EXPECT_EQ(answered.size(), std::size(kFolders));
}

}  // namespace
