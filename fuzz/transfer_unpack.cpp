// A received folder archive unpacked into a scratch workspace, and taken
// back into a scratch folder: the names, kinds and links of its entries as
// `Extract` writes them, "deleted.txt", and the record. A git archive is
// passed over (it runs git).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "scratch.h"
#include "transfer/back/back.h"
#include "transfer/unpack/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path& root = fuzz_support::scratch();
  auto archive = root / "in.tar.zst";
  fuzz_support::put(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  auto manifest = transfer::archive::manifest_of(archive);
  if (!manifest || manifest->kind != transfer::archive::Kind::folder) return 0;
  transfer::unpack::Machine machine{root / "workspace", root / "data"};
  auto reporter = transfer::Reporter::quiet();
  (void)transfer::unpack::unpack(
      archive, "ab", std::nullopt, machine, [](std::string_view) { return false; }, reporter);
  auto mac = root / "mac";
  std::error_code ignored;
  fs::create_directories(mac, ignored);
  (void)transfer::back::take_back(archive, mac, {"From", "today"}, reporter);
  for (const auto& folder : {machine.workspace, machine.data, mac}) fs::remove_all(folder, ignored);
  return 0;
}
