// What the speech recogniser heard, read as a voice command. The first line
// is the utterance; the next lines name the agents and label the choices of
// their questions, so that names and labels are outside text too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vornkit/voice/speaking.h"

namespace {

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty() && out.size() < 16) {
    auto cut = text.find('\n');
    out.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

// Agents named by the lines: asking with the lines as labels, a form, an idle one.
std::vector<VornShared::Entry> entries(const std::vector<std::string>& names) {
  std::vector<VornShared::Entry> out;
  for (std::size_t i = 1; i < names.size(); ++i) {
    VornShared::Entry entry;
    entry.target = "w" + std::to_string(i);
    entry.title = names[i];
    entry.project = names[i - 1];
    entry.root = "/work/" + names[i];
    entry.needsYou = i % 3 != 0;
    if (entry.needsYou) {
      VornShared::Question question;
      for (std::size_t k = 1; k < names.size(); ++k)
        question.choices.push_back(
            {.key = static_cast<std::int64_t>(k),
             .label = names[k],
             .kind = k % 4 == 0 ? VornShared::ChoiceKind::typed : VornShared::ChoiceKind::answer});
      if (i % 3 == 2) question.ask = VornShared::Ask{.topics = {{"t"}}, .severalAnswers = true};
      question.command = names[0];
      entry.question = std::move(question);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto pieces = lines(text);
  if (pieces.empty()) pieces.emplace_back();
  const std::string& said = pieces[0];
  auto agents = entries(pieces);
  using VornKit::Speaking;
  (void)Speaking::command(said, agents, agents.empty() ? std::nullopt : std::optional(agents[0].id()));
  for (const auto& agent : agents) {
    (void)Speaking::followUp(said, agent, agents);
    if (agent.question)
      for (const auto& choice : agent.question->choices) (void)Speaking::needsKeyPress(*agent.question, choice.key);
  }
  (void)Speaking::isGo(said);
  (void)Speaking::number(Speaking::folded(said));
  for (const auto& piece : pieces) (void)Speaking::spelledLength(piece, said);
  (void)Speaking::vocabulary(agents, {{.folder = said}}, pieces);
  return 0;
}
