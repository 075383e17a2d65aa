// The app library's readers of what agents and the service wrote: Markdown
// blocks, terminal styling, the diagnostics scrubber, and the set-up and
// hook replies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornkit/agents/agent_setup.h"
#include "vornkit/agents/outside_agents.h"
#include "vornkit/diagnostics/diagnostics.h"
#include "vornkit/views/markdown_block.h"
#include "vornkit/views/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)VornKit::MarkdownBlock::blocks(text);
  (void)VornKit::TerminalText::lines(text);
  (void)VornKit::TerminalText::plain(text);
  (void)VornKit::Diagnostics::problems(text, {"alice", std::string(text.substr(0, size % 24))}, 8);
  (void)VornKit::Diagnostics::cleanedVersion(text);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  (void)VornShared::decode<VornKit::AgentsSetupReply>(value);
  (void)VornShared::decode<VornKit::AgentSetup>(value);
  (void)VornShared::decode<VornKit::HookStatus>(value);
  return 0;
}
