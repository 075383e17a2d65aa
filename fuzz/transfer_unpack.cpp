// A received folder archive unpacked into a scratch workspace: the names,
// kinds and links of its entries as `Extract` writes them, and the record.
// A git archive is passed over (it runs git).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "transfer/unpack/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    std::string pattern = "/tmp/fuzz-transfer-unpack-XXXXXX";
    return fs::path(mkdtemp(pattern.data()));
  }();
  auto archive = root / "in.tar.zst";
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto manifest = transfer::archive::manifest_of(archive);
  if (!manifest || manifest->kind != transfer::archive::Kind::folder) return 0;
  transfer::unpack::Machine machine{root / "workspace", root / "data"};
  auto reporter = transfer::Reporter::quiet();
  (void)transfer::unpack::unpack(
      archive, "ab", std::nullopt, machine, [](std::string_view) { return false; }, reporter);
  std::error_code ignored;
  fs::remove_all(machine.workspace, ignored);
  fs::remove_all(machine.data, ignored);
  return 0;
}
