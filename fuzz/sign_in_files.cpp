// The files the cloud host's sign-in reads, as they may be found: any
// bytes as "sign-ins.json" and as Claude Code's ".claude.json". Reading
// never fails; a key approved in the settings is there afterwards and gone
// once withdrawn.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/sign_in/sign_in.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dir = fuzz_support::scratch();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::put(dir / "sign-ins.json", bytes);
  (void)cloud::sign_in::Remembered::load(dir);
  fuzz_support::put(dir / ".claude.json", bytes);
  env::Fixed none;
  const std::string key = "sk-ant-api03-0123456789abcdefghijKLMNOPQRST";
  const std::string mark = "abcdefghijKLMNOPQRST";
  if (!cloud::sign_in::approve_claude_key(dir, key, true, none)) return 0;
  auto mentions = [&] {
    std::ifstream in(dir / ".claude.json", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_object()) std::abort();
    const auto& approved = value["customApiKeyResponses"]["approved"];
    return std::find(approved.begin(), approved.end(), mark) != approved.end();
  };
  if (!mentions()) std::abort();
  if (!cloud::sign_in::approve_claude_key(dir, key, false, none) || mentions()) std::abort();
  return 0;
}
