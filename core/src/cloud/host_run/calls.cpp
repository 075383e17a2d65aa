// The host core's method table: what the host answers itself; every other
// method goes to the local service unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cloud/host_moved/host_moved.h"
#include "cloud/host_run/host_run.h"
#include "cloud/host_transfer/host_transfer.h"
#include "common/failure_code.h"
#include "panex/verbs.h"
#include "process/process.h"

namespace cloud::host {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

room::CallError no_such_project() {
  return {std::string(failure_code::no_such_project), "That project isn't on Di duver any more."};
}

room::CallError bad_kind() {
  return {std::string(failure_code::bad_request), "Vorn Cloud runs Claude Code and Codex."};
}

Json disk_of(const std::string& folder) {
  struct statvfs st {};
  if (folder.find('\0') != std::string::npos || statvfs(folder.c_str(), &st) != 0) return nullptr;
  const uint64_t fragment = st.f_frsize;
  const uint64_t total = fragment * st.f_blocks;
  const uint64_t free = fragment * st.f_bavail;
  return Json{{"used_bytes", total > free ? total - free : 0}, {"free_bytes", free}};
}

Json host_info(HostCore& core) {
  auto panex_version = panex::installed_version();
  return Json{{"version", version(core.environment())},
              {"panex", panex_version && !panex_version->empty() ? Json(*panex_version) : Json(nullptr)},
              {"agents", core.agents()},
              {"disk", disk_of(room::workspace(core.environment()))}};
}

// Removes what the folder descriptor holds, entry by entry, through
// descriptors only: a link is removed as itself, never followed.
std::expected<void, std::string> empty_folder(int folder) {
  int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(std::strerror(errno));
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    close(copy);
    return std::unexpected(std::strerror(errno));
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  for (const auto& name : names) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) {
      process::Fd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner.get() < 0) return std::unexpected(std::strerror(errno));
      if (auto emptied = empty_folder(inner.get()); !emptied) return emptied;
    }
    if (unlinkat(folder, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
      return std::unexpected(std::strerror(errno));
    }
  }
  return {};
}

room::CallResult projects_delete(HostCore& core, const Json& params) {
  const std::string name = text_at(params, "name").value_or("");
  const fs::path workspace = room::workspace(core.environment());
  process::Fd opened(open(workspace.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!plain_name(name) || opened.get() < 0 || fstatat(opened.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return std::unexpected(no_such_project());
  }
  const fs::path folder = workspace / name;
  const Json snapshot = core.inbox.with([](const Json& value) { return value; });
  if (const Json& entries = member_at(snapshot, "entries"); entries.is_array()) {
    for (const auto& entry : entries) {
      auto cwd = text_at(entry, "cwd");
      if (cwd && inside(*cwd, folder) && text_at(entry, "reported") == "working") {
        return std::unexpected(
            room::CallError{std::string(failure_code::busy), "An agent is working in that project. Stop it first."});
      }
    }
  }
  process::Fd project(openat(opened.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  auto removed = project.get() < 0 ? std::unexpected(std::string(std::strerror(errno))) : empty_folder(project.get());
  if (removed && unlinkat(opened.get(), name.c_str(), AT_REMOVEDIR) != 0)
    removed = std::unexpected(std::strerror(errno));
  if (!removed) return std::unexpected(room::CallError{std::string(failure_code::busy), removed.error()});
  std::error_code ec;
  fs::remove(core.data / "projects" / (name + ".json"), ec);
  return Json{{"deleted", true}};
}

room::CallResult moved_start(HostCore& core, const Json& params) {
  auto away_id = host_moved::away_id_of(member_at(params, "away_id"));
  if (!away_id)
    return std::unexpected(room::CallError{std::string(failure_code::bad_request), "That move's id isn't one."});
  host_moved::take_away(core, *away_id, "button");
  return Json{{"accepted", true}};
}

room::CallResult moved_end(HostCore& core, const Json& params) {
  const std::string mark_id = text_at(params, "mark_id").value_or("");
  std::optional<std::string> target;
  {
    auto book = core.moved.lock();
    target = book->end(mark_id, core.now());
    core.save_moved(*book);
  }
  if (!target) return Json{{"ended", false}};
  (void)core.local("agent.interrupt", Json{{"target", *target}});
  const auto aways = core.moved.with([](const moved::Book& book) { return book.aways; });
  for (const auto& away : aways) {
    if (std::ranges::none_of(away.agents, [&](const moved::Agent& a) { return a.mark_id == mark_id; })) continue;
    if (!away.live()) (void)host_moved::report(core, away, "ended");
    break;
  }
  return Json{{"ended", true}};
}

// A whole number that fits 64 bits; none for anything else.
std::optional<int64_t> whole(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return value.get<int64_t>();
  }
  return std::nullopt;
}

room::CallResult moved_answer(HostCore& core, const Json& params) {
  moved::Answer answer;
  answer.key = whole(member_at(params, "key")).value_or(-1);
  answer.text = text_at(params, "text");
  if (const Json& ticked = member_at(params, "ticked"); ticked.is_array()) {
    answer.ticked.emplace();
    for (const auto& tick : ticked)
      if (auto n = whole(tick)) answer.ticked->push_back(*n);
  }
  answer.label = text_at(params, "label").value_or("");
  answer.prompt = text_at(params, "prompt").value_or("");
  answer.detail = text_at(params, "detail");
  answer.at = core.now();
  const std::string question_id = text_at(params, "question_id").value_or("");
  bool kept = false;
  {
    auto book = core.moved.lock();
    kept = book->answered(question_id, answer);
    core.save_moved(*book);
  }
  if (!kept) {
    return std::unexpected(
        room::CallError{std::string(failure_code::stale), "That question isn't waiting any more. Nothing was sent."});
  }
  return Json{{"kept", true}};
}

room::CallResult sign_in_call(HostCore& core, std::string_view method, const Json& params) {
  auto machine = core.sign_ins();
  const bool needs_kind = method == "agents.sign_in" || method == "agents.sign_out";
  std::optional<sign_in::Kind> kind;
  if (needs_kind) {
    auto word = text_at(params, "kind");
    kind = word ? sign_in::kind_of(*word) : std::nullopt;
    if (!kind) return std::unexpected(bad_kind());
  }
  room::CallResult result = Json(nullptr);
  if (method == "agents.sign_in") {
    auto key = text_at(params, "api_key");
    result = key ? machine.set_api_key(*kind, std::move(*key)) : machine.start(core.sign_in, *kind);
  } else if (method == "agents.sign_out") {
    result = machine.sign_out(*kind, text_at(params, "what").value_or("all"));
  } else if (method == "agents.sign_in_input") {
    return machine.input(*core.sign_in, text_at(params, "job").value_or(""), text_at(params, "text").value_or(""));
  } else {
    result = machine.cancel(*core.sign_in, text_at(params, "job").value_or(""));
  }
  core.refresh_agents();
  core.agents_changed.store(true, std::memory_order_release);
  return result;
}

}  // namespace

room::CallResult HostCore::call(std::string_view method, Json params) {
  if (method == "host.info") return host_info(*this);
  if (method == "inbox.list") return inbox_list();
  if (method == "projects.list") return Json{{"projects", projects()}};
  if (method == "projects.delete") return projects_delete(*this, params);
  if (method == "moved.list") {
    const int64_t at = now();
    return Json{{"moved", moved.with([&](const moved::Book& book) { return book.rows(at); })}};
  }
  if (method == "moved.start") return moved_start(*this, params);
  if (method == "moved.end") return moved_end(*this, params);
  if (method == "moved.answer") return moved_answer(*this, params);
  if (method == "continue.start") return host_transfer::continue_start(*this, params);
  if (method == "agents.sign_in" || method == "agents.sign_in_input" || method == "agents.sign_in_cancel" ||
      method == "agents.sign_out") {
    return sign_in_call(*this, method, params);
  }
  if (method == "transfer.receive") return host_transfer::receive(*this, params);
  if (method == "transfer.send") return host_transfer::send_back(*this, params);
  if (method == "transfer.done") return host_transfer::back_done(*this, params);
  return local(method, params);
}

}  // namespace cloud::host
