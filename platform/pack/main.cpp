// vorn-pack [--name NAME] [--keep-rebuildable] [--out FILE] PATH...
// Packs the paths into one transfer archive as a send to the cloud machine
// would, prints its manifest and every entry left out, and keeps the
// archive as FILE when asked (it is removed otherwise).
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "transfer/pack/pack.h"

namespace {

std::string_view reason(transfer::skip::Reason r) {
  static constexpr std::string_view words[] = {"rebuildable", "repository", "link", "ds_store", "unreadable"};
  return words[static_cast<size_t>(r)];
}

int usage() {
  std::fputs("usage: vorn-pack [--name NAME] [--keep-rebuildable] [--out FILE] PATH...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  transfer::pack::PackOptions options{.day = "today"};
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  options.mac_name = host;
  std::vector<transfer::fs::path> paths;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--keep-rebuildable") {
      options.keep_rebuildable = true;
    } else if ((arg == "--name" || arg == "--out") && i + 1 < argc) {
      (arg == "--name" ? options.name.emplace() : out) = argv[++i];
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      paths.emplace_back(transfer::fs::absolute(arg));
    }
  }
  if (paths.empty()) return usage();
  auto reporter = transfer::Reporter::quiet();
  auto packed = transfer::pack::pack(paths, options, reporter);
  if (!packed) {
    fmt::print(stderr, "vorn-pack: {}\n", transfer::to_string(packed.error()));
    return 1;
  }
  fmt::print("{}\n", transfer::archive::written(packed->manifest));
  for (const auto& s : packed->skipped) fmt::print("left out ({}): {}\n", reason(s.reason), s.path);
  fmt::print("archive: {} ({})\n", transfer::size_words(packed->size), packed->size);
  if (!out.empty()) {
    std::error_code ec;
    transfer::fs::copy_file(packed->archive, out, transfer::fs::copy_options::overwrite_existing, ec);
    if (ec) {
      fmt::print(stderr, "vorn-pack: {}\n", transfer::to_string(transfer::Refused::io(out, ec)));
      return 1;
    }
  }
  return 0;
}
