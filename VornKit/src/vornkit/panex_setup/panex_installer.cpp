#include "vornkit/panex_setup/panex_installer.h"

#include "base/files/files.h"
#include "vornshared/runtime/random.h"

#include <sys/stat.h>

namespace VornKit {
namespace {

namespace fs = std::filesystem;

std::unexpected<PanexInstallError> fileError(const std::error_code& error) {
  return std::unexpected(PanexInstallError{PanexInstallError::fileSystem{error.message()}});
}

}  // namespace

std::chrono::milliseconds PanexInstaller::downloadLimit(std::int64_t bytes) {
  constexpr std::int64_t kSlowestBytesPerSecond = 64 << 10;
  return std::chrono::seconds(60) + std::chrono::seconds(std::max<std::int64_t>(bytes, 0) / kSlowestBytesPerSecond);
}

PanexInstaller::PanexInstaller(PanexRelease release, fs::path destination, int tries, Progress progress,
                               std::shared_ptr<Clock> clock, Download::Options options)
    : release_(std::move(release)),
      destination_(std::move(destination)),
      tries_(tries),
      progress_(std::move(progress)),
      clock_(std::move(clock)),
      options_(std::move(options)) {}

std::optional<fs::path> PanexInstaller::downloaded(std::int64_t& mostReceived) {
  // A body longer than the release can't be it, and one that comes slower
  // than a poor line carries it is given up.
  auto options = options_;
  if (release_.bytes > 0) options.most = std::min(options.most, release_.bytes);
  if (!options.limit) options.limit = downloadLimit(release_.bytes);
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
  // The download keeps a name of its own, and is checked, made executable
  // and run as one open file: another install at the same time, or whatever
  // replaces the name meanwhile, can't put an unchecked body in its place.
  auto discard = [&](PanexInstallError why) -> std::expected<fs::path, PanexInstallError> {
    std::error_code ignored;
    fs::remove(*file, ignored);
    return std::unexpected(std::move(why));
  };
  auto opened = files::open(*file);
  if (!opened) return discard({PanexInstallError::checksum{}});
  auto digest = PanexSetup::sha256(*opened);
  if (!digest || *digest != release_.sha256) return discard({PanexInstallError::checksum{}});
  if (::fchmod(opened->fd.get(), 0755) != 0)
    return discard({PanexInstallError::fileSystem{std::error_code(errno, std::generic_category()).message()}});
  auto version = PanexSetup::version(*opened);
  if (!version || *version != release_.version) return discard({PanexInstallError::wontRun{}});
  // Moved only while its name still names the file that was checked.
  struct stat checked {
  }, named{};
  if (::fstat(opened->fd.get(), &checked) != 0 || ::lstat(file->c_str(), &named) != 0 ||
      checked.st_dev != named.st_dev || checked.st_ino != named.st_ino)
    return discard({PanexInstallError::checksum{}});
  fs::rename(*file, destination_, error);
  if (error) return discard({PanexInstallError::fileSystem{error.message()}});
  return destination_;
}

}  // namespace VornKit
