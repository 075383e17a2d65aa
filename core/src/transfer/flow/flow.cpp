/*
 * Moves a project between two sides by chaining the pack, seal, service and unpack or back
 * modules. Both sending flows pack first and then share `seal_and_send`; both receiving flows make
 * a scratch folder and share `fetch_and_open` before handing the opened archive on. The first step
 * that fails ends the flow, and its refusal goes to the caller unchanged. The `to_mac` flag must
 * agree at both ends: `send_to_cloud` and `receive` pass false, `send_back` and `collect` pass
 * true.
 */
#include "transfer/flow/flow.h"

namespace transfer::flow {

namespace {

// Announces the sealed size, seals for the new transfer and uploads; the
// transfer's slots. The sealed file's scratch folder goes when it returns.
Result<service::Slots> seal_and_send(const fs::path& archive, uint64_t archive_size, const fs::path& sealed_parent,
                                     const std::optional<std::string>& project, bool to_mac, service::Service& service,
                                     const seal::Keys& keys, Reporter& reporter) {
  // The announcement has to come first, because sealing needs the transfer id it returns. The
  // sealed file doesn't exist yet, so its size is worked out from the archive's, which must
  // therefore be exact.
  auto slots = service.create(seal::sealed_length(archive_size), project, std::nullopt);
  if (!slots) return slots;
  auto scratch = Scratch::within(sealed_parent, "sealed");
  if (!scratch) return std::unexpected(scratch.error());
  auto sealed = *scratch / "sealed";
  if (auto made = seal::seal_file(archive, sealed, slots->transfer_id, to_mac, keys, reporter); !made)
    return std::unexpected(made.error());
  if (auto up = service.upload(*slots, sealed, reporter); !up) return std::unexpected(up.error());
  return slots;
}

}  // namespace

Result<Sent> send_to_cloud(const std::vector<fs::path>& paths, const pack::PackOptions& options,
                           service::Service& service, const seal::Keys& keys, Reporter& reporter) {
  auto packed = pack::pack(paths, options, reporter);
  if (!packed) return std::unexpected(packed.error());
  auto temporary = temporary_folder();
  if (!temporary) return std::unexpected(temporary.error());
  // `packed` must stay alive through this call: the archive being sealed lies in the scratch
  // folder it owns.
  auto slots = seal_and_send(packed->archive, packed->size, *temporary, std::nullopt, false, service, keys, reporter);
  if (!slots) return std::unexpected(slots.error());
  // Both are copied out now because the manifest itself is moved into the result below.
  auto project = packed->manifest.project;
  auto kind = packed->manifest.kind;
  return Sent{slots->transfer_id,
              std::move(project),
              std::move(packed->manifest),
              std::move(packed->skipped),
              std::move(packed->root),
              seal::sealed_length(packed->size),
              kind};
}

Result<SentBack> send_back(const unpack::Machine& machine, std::string_view project, const back::BackOptions& options,
                           service::Service& service, const seal::Keys& keys, Reporter& reporter) {
  auto packed = back::pack_back(machine, project, options, reporter);
  if (!packed) return std::unexpected(packed.error());
  // The project's name goes along with the announcement here, while `send_to_cloud` announces
  // none.
  auto slots = seal_and_send(packed->archive, packed->size, machine.data / "incoming", std::string(project), true,
                             service, keys, reporter);
  if (!slots) return std::unexpected(slots.error());
  return SentBack{slots->transfer_id, packed->branch, packed->manifest.origin, seal::sealed_length(packed->size),
                  packed->manifest.kind};
}

Result<fs::path> fetch_and_open(service::Service& service, const seal::Keys& keys, std::string_view transfer_id,
                                std::optional<uint64_t> expected, bool to_mac, const fs::path& folder,
                                Reporter& reporter) {
  auto slots = service.fetch(transfer_id);
  if (!slots) return std::unexpected(slots.error());
  auto sealed = folder / "sealed";
  auto got = service.download(*slots, sealed, reporter);
  if (!got) return std::unexpected(got.error());
  // With 1000 bytes expected, 900 received is truncated and 1100 is tampered; without an expected
  // size neither check runs. Both refusals leave before the deletion, so the transfer is still at
  // the service.
  if (expected && *got < *expected) return std::unexpected(Refused::of(Refused::Code::truncated));
  if (expected && *got > *expected) return std::unexpected(Refused::of(Refused::Code::tampered));
  (void)service.delete_transfer(transfer_id);
  // Whether the deletion worked doesn't matter to the rest: the sealed bytes are already in
  // `folder`.
  auto archive = folder / "archive.tar.gz";
  auto opened = seal::open_file(sealed, archive, transfer_id, to_mac, keys, reporter);
  // The sealed file goes whether or not it opened, so the two copies don't both take up disk while
  // the archive is unpacked. Failing to remove it isn't an error.
  std::error_code ignored;
  fs::remove(sealed, ignored);
  if (!opened) return std::unexpected(opened.error());
  return archive;
}

Result<unpack::Unpacked> receive(const Incoming& incoming, const unpack::Machine& machine, const unpack::Busy& busy,
                                 service::Service& service, const seal::Keys& keys, Reporter& reporter) {
  auto scratch = Scratch::within(machine.data / "incoming", "receive");
  if (!scratch) return std::unexpected(scratch.error());
  auto archive = fetch_and_open(service, keys, incoming.transfer_id, incoming.size, false, scratch->path(), reporter);
  if (!archive) return std::unexpected(archive.error());
  // Unpacking has to finish before this returns, since the archive goes with `scratch`.
  return unpack::unpack(*archive, incoming.transfer_id, incoming.project, machine, busy, reporter);
}

Result<back::Collected> collect(std::string_view transfer_id, const fs::path& folder,
                                const back::CollectOptions& options, service::Service& service, const seal::Keys& keys,
                                Reporter& reporter) {
  std::error_code ec;
  // Checked before anything is fetched: `fetch_and_open` deletes the transfer at the service, so a
  // mistyped folder must be refused while the work can still be fetched again.
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::no_such_folder(text_of(folder)));
  auto scratch = Scratch::temporary("collect");
  if (!scratch) return std::unexpected(scratch.error());
  // No size is known on this side, so the length checks are left out.
  auto archive = fetch_and_open(service, keys, transfer_id, std::nullopt, true, scratch->path(), reporter);
  if (!archive) return std::unexpected(archive.error());
  return back::take_back(*archive, folder, options, reporter);
}

}  // namespace transfer::flow
