#include "vornkit/panex_setup/panex_installer.h"

#include "vornshared/runtime/random.h"

#include <sys/stat.h>

namespace VornKit {
namespace {

namespace fs = std::filesystem;

std::unexpected<PanexInstallError> fileError(const std::error_code& error) {
  return std::unexpected(PanexInstallError{PanexInstallError::fileSystem{error.message()}});
}

}  // namespace

PanexInstaller::PanexInstaller(PanexRelease release, fs::path destination, int tries, Progress progress,
                               std::shared_ptr<Clock> clock, Download::Options options)
    : release_(std::move(release)),
      destination_(std::move(destination)),
      tries_(tries),
      progress_(std::move(progress)),
      clock_(std::move(clock)),
      options_(std::move(options)) {}

std::optional<fs::path> PanexInstaller::downloaded(std::int64_t& mostReceived) {
  // A body longer than the release can't be it.
  auto options = options_;
  if (release_.bytes > 0) options.most = std::min(options.most, release_.bytes);
  for (int attempt = 1; attempt <= tries_; ++attempt) {
    auto file = destination_.parent_path() / VornShared::newUUID();
    std::int64_t received = 0;
    auto got = Download::fetch(release_.url, file, options, [&](std::int64_t written, std::int64_t expected) {
      received = written;
      if (progress_) progress_(written, expected > 0 ? expected : release_.bytes);
    });
    if (got) return file;
    std::error_code ignored;
    fs::remove(file, ignored);
    mostReceived = std::max({mostReceived, received, got.error().received});
    clock_->sleep(seconds(0.4));
  }
  return std::nullopt;
}

std::expected<fs::path, PanexInstallError> PanexInstaller::install() {
  std::error_code error;
  fs::create_directories(destination_.parent_path(), error);
  if (error) return fileError(error);
  std::int64_t mostReceived = 0;
  auto file = downloaded(mostReceived);
  if (!file) return std::unexpected(PanexInstallError{PanexInstallError::download{mostReceived, tries_}});
  auto partial = destination_.parent_path() / ".panex.partial";
  fs::remove(partial, error);
  fs::rename(*file, partial, error);
  if (error) {
    fs::remove(*file, error);
    return fileError(error);
  }
  auto discard = [&](PanexInstallError why) -> std::expected<fs::path, PanexInstallError> {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return std::unexpected(std::move(why));
  };
  auto digest = PanexSetup::sha256(partial);
  if (!digest || *digest != release_.sha256) return discard({PanexInstallError::checksum{}});
  if (::chmod(partial.c_str(), 0755) != 0)
    return discard({PanexInstallError::fileSystem{std::error_code(errno, std::generic_category()).message()}});
  auto version = PanexSetup::version(partial);
  if (!version || *version != release_.version) return discard({PanexInstallError::wontRun{}});
  fs::rename(partial, destination_, error);
  if (error) return discard({PanexInstallError::fileSystem{error.message()}});
  return destination_;
}

}  // namespace VornKit
