// A temporary folder with its own HOME, XDG folders and private temporary
// folder, so transfer tests and the git they run touch nothing of the user's.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <zstd.h>

#include "process/process.h"
#include "tar/tar.h"
#include "transfer/archive/manifest.h"
#include "transfer/transfer.h"

namespace transfer_test {

namespace fs = std::filesystem;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorn-transfer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = fs::canonical(pattern);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Runs a shell script in `where`; its output without trailing space.
  static std::string sh(const fs::path& where, const std::string& script) {
    auto out = process::run({.program = "sh", .args = {"-c", script}, .cwd = where.string()});
    EXPECT_TRUE(out && out->success()) << script << ": " << (out ? out->err : out.error());
    std::string text = out ? out->out : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // A compressed archive of raw tar bytes.
  static void zstd_file(const fs::path& path, const std::string& tar) {
    std::string out(ZSTD_compressBound(tar.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), tar.data(), tar.size(), 3));
    write(path, out);
  }
  // One tar entry with its content and padding.
  static std::string entry(std::string name, char type = '0', std::string data = "", std::string link = "",
                           uint32_t mode = 0644, uint64_t mtime = 0) {
    return tar::headers({.name = name, .type = type, .mode = mode, .mtime = mtime, .size = data.size(), .link = link}) +
           data + tar::padding(data.size());
  }
  // An archive of the manifest and the raw entries.
  static void archive_of(const fs::path& path, const transfer::archive::Manifest& manifest,
                         const std::string& entries) {
    zstd_file(path,
              entry("vorn-transfer.json", '0', transfer::archive::written(manifest)) + entries + tar::end_marker());
  }
  // A repository on main with a committer named.
  static void repo(const fs::path& root) {
    fs::create_directories(root);
    sh(root, "git init -q -b main && git config user.name Tester && git config user.email t@example.invalid");
  }
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Bytes that don't compress.
  static std::string noise(size_t size) {
    std::string out(size, '\0');
    uint64_t x = 88172645463325252ull;
    for (auto& c : out) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x);
    return out;
  }
  // Entries of the private temporary folder: scratch folders left behind.
  size_t scratch_left() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir / "run"), fs::directory_iterator()));
  }

  fs::path dir;
};

}  // namespace transfer_test
