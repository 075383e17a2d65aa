// The readers of a request's own words: any bytes name a kind and maybe
// an offered folder, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "router/router.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<router::Folder> folders = {{"/Users/me/here", "this"},
                                                      {"/Users/me/Desktop", "Desktop"},
                                                      {"/Users/me/code/my-app/", "a project"},
                                                      {"/", "a project"},
                                                      {"", "a project"}};
  (void)router::kind_named(text);
  (void)router::folder_named(text, folders);
  return 0;
}
