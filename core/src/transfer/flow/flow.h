// A whole transfer in one call: the Mac sends a project (`send_to_cloud`),
// the cloud machine takes it in (`receive`), later sends the work back
// (`send_back`), and the Mac takes it into its project (`collect`). Each
// flow packs, seals, announces and uploads, or fetches, downloads,
// deletes, opens and unpacks, on the caller's thread; its scratch folders
// are gone when it returns. A transfer whose sending failed after its
// announcement stays at the service; one is deleted right after its
// download.
//
//   auto sent = flow::send_to_cloud({folder}, options, service, keys, reporter);          // Mac
//   auto got = flow::receive({sent->transfer_id}, machine, busy, service, keys, reporter); // cloud
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transfer/back/back.h"
#include "transfer/pack/pack.h"
#include "transfer/seal/seal.h"
#include "transfer/service/service.h"
#include "transfer/unpack/unpack.h"

namespace transfer::flow {

struct Sent {
  std::string transfer_id;
  std::string project;
  archive::Manifest manifest;
  std::vector<skip::Skipped> skipped;
  fs::path root;
  uint64_t size = 0;
  archive::Kind kind = archive::Kind::folder;
};

struct SentBack {
  std::string transfer_id;
  std::optional<std::string> branch;
  std::optional<archive::Origin> origin;
  uint64_t size = 0;
  archive::Kind kind = archive::Kind::folder;
};

struct Incoming {
  std::string transfer_id;
  std::optional<uint64_t> size;  // sealed, when the sender announced it
  std::optional<std::string> project;
};

Result<Sent> send_to_cloud(const std::vector<fs::path>& paths, const pack::PackOptions& options,
                           service::Service& service, const seal::Keys& keys, Reporter& reporter);
Result<unpack::Unpacked> receive(const Incoming& incoming, const unpack::Machine& machine, const unpack::Busy& busy,
                                 service::Service& service, const seal::Keys& keys, Reporter& reporter);
Result<SentBack> send_back(const unpack::Machine& machine, std::string_view project, const back::BackOptions& options,
                           service::Service& service, const seal::Keys& keys, Reporter& reporter);
Result<back::Collected> collect(std::string_view transfer_id, const fs::path& folder,
                                const back::CollectOptions& options, service::Service& service, const seal::Keys& keys,
                                Reporter& reporter);
// Fetches, downloads, deletes at the service and opens; the path of
// "archive.tar.gz" inside `folder`.
Result<fs::path> fetch_and_open(service::Service& service, const seal::Keys& keys, std::string_view transfer_id,
                                std::optional<uint64_t> expected, bool to_mac, const fs::path& folder,
                                Reporter& reporter);

}  // namespace transfer::flow
