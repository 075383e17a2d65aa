/*
 * Turns project records into JSON and back, keeps a JSON file per project name under the machine's
 * data folder, and digests files. Saving goes through `to_json` and `written` into a neighbouring
 * file that is then renamed into place; loading reads the text and hands it to `parse_record`, so
 * an unreadable file and a malformed one both come back as none. Saving and digesting return their
 * failures as refusals instead.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "transfer/internal/sha256.h"
#include "transfer/unpack/unpack.h"

namespace transfer::unpack {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  // An absent value becomes null rather than a missing key, so every written record has the same
  // keys in the same order.
  if (!value) return nullptr;
  return archive::to_json(*value);
}

nlohmann::ordered_json or_null(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

nlohmann::ordered_json to_json(const FileRecord& file) {
  nlohmann::ordered_json out;
  out["path"] = file.path;
  out["size"] = file.size;
  out["mtime"] = file.mtime;
  out["sha256"] = file.sha256;
  return out;
}

nlohmann::ordered_json to_json(const ProjectRecord& r) {
  nlohmann::ordered_json out;
  out["v"] = r.v;
  out["name"] = r.name;
  out["kind"] = archive::to_json(r.kind);
  out["origin"] = or_null(r.origin);
  out["base"] = or_null(r.base);
  out["sent"] = {{"transfer_id", r.sent.transfer_id}, {"made_at", r.sent.made_at}};
  out["received_at"] = r.received_at;
  out["sent_commit"] = or_null(r.sent_commit);
  out["sent_branch"] = or_null(r.sent_branch);
  out["subdir"] = or_null(r.subdir);
  out["skipped"] = r.skipped;
  // `files` refers into `out`, whose ordered form keeps its members in a vector. Adding a key can
  // move them, so the list is filled before `changes_n` goes in.
  auto& files = out["files"] = nlohmann::ordered_json::array();
  for (const auto& f : r.files) files.push_back(to_json(f));
  out["changes_n"] = r.changes_n;
  return out;
}

std::string written(const ProjectRecord& record) { return json::pretty(to_json(record)); }

std::optional<ProjectRecord> parse_record(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::refuse);
  if (!value || !value->is_object()) return std::nullopt;
  auto record = json::decode<ProjectRecord>(*value);
  if (!record) return std::nullopt;
  return std::move(*record);
}

fs::path Machine::record_path(std::string_view name) const { return data / "projects" / (std::string(name) + ".json"); }

std::optional<ProjectRecord> Machine::record(std::string_view name) const {
  // A record lists every file of its project, each in about 200 bytes.
  constexpr std::size_t kMostRecordBytes = std::size_t{256} << 20;
  // At that size the cap of 256 MiB leaves room for about 1.3 million files.
  auto text = files::read(record_path(name), kMostRecordBytes, files::Links::follow);
  if (!text) return std::nullopt;
  return parse_record(*text);
}

Done Machine::save_record(const ProjectRecord& record) const {
  auto path = record_path(record.name);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(Refused::io(path.parent_path(), ec));
  // The temporary file sits in the record's own folder, so the rename stays on one file system and
  // a reader finds either the old record or the new one.
  auto temporary = path;
  temporary += ".new";
  {
    auto out = Output::create(temporary);
    if (!out) return std::unexpected(out.error());
    if (auto w = out->write(written(record)); !w) return w;
    if (auto f = out->flush(); !f) return f;
  }
  fs::rename(temporary, path, ec);
  if (ec) return std::unexpected(Refused::io(path, ec));
  return {};
}

Result<std::string> sha256_of(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Refused::io(path, {errno, std::system_category()}));
  internal::Sha256 digest;
  std::vector<char> block(internal::block_size);
  for (;;) {
    auto n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is kept before `close`, which may change `errno`.
      std::error_code ec{errno, std::system_category()};
      ::close(fd);
      return std::unexpected(Refused::io(path, ec));
    }
    if (n == 0) break;
    digest.add({block.data(), static_cast<size_t>(n)});
  }
  ::close(fd);
  return digest.hex();
}

std::map<std::string, FileRecord> by_path(const std::vector<FileRecord>& files) {
  std::map<std::string, FileRecord> out;
  // When a path occurs twice, the later record wins.
  for (const auto& f : files) out[f.path] = f;
  return out;
}

}  // namespace transfer::unpack
