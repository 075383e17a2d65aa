// An agent's sign-in screen as the pane shows it, and text typed back: any
// bytes. Reading them never fails, and one past its time never goes on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/sign_in/sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view screen(reinterpret_cast<const char*>(data), size);
  const std::string text = cloud::sign_in::plain(screen);
  (void)cloud::sign_in::find_link(text);
  (void)cloud::sign_in::find_claude_link(text);
  (void)cloud::sign_in::find_device_code(text);
  (void)cloud::sign_in::ended(text);
  if (auto cleaned = cloud::sign_in::clean_input(screen); cleaned && (cleaned->empty() || cleaned->size() > 512)) {
    std::abort();
  }
  for (auto kind : {cloud::sign_in::Kind::claude, cloud::sign_in::Kind::codex}) {
    cloud::sign_in::SignIn s;
    s.state = "checking";
    s.kind = kind;
    s.expires_at = 100;
    auto first = s.saw(screen, 50);
    if (first == cloud::sign_in::Saw::stop && s.running()) std::abort();
    // Past its time a sign-in that hasn't succeeded has ended.
    if (s.saw(screen, 200) == cloud::sign_in::Saw::go_on) std::abort();
    (void)s.json().dump();
  }
  return 0;
}
