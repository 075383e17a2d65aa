#include "session/sessions.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "agent_kind/agent_kind.h"
#include "files/files.h"
#include "session/grok.h"
#include "text/text.h"
#include "session/walk.h"
#include "base/utf8/utf8.h"

namespace session {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kLinkFor = std::chrono::seconds(3);
constexpr auto kExportEvery = std::chrono::milliseconds(1500);
constexpr std::size_t kReadChunk = 1 << 20;

std::uint64_t wall_ms(clocks::Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

panex::Origin origin_of(const panex::Flocket& flocket) {
  return flocket.session_name ? panex::Origin::Vorn : panex::Origin::Yours;
}

}  // namespace

Message call_line(std::string id, const std::string& name, const std::string& detail, std::string at, bool running,
                  bool failed, std::optional<std::uint64_t> took_ms) {
  Message line =
      Message::tool(std::move(id), name, clip(first_line(detail), 120), std::move(at), files_of(name, detail));
  if (!running) {
    line.status = failed ? ToolStatus::failed : ToolStatus::done;
    line.took_ms = took_ms;
  }
  return line;
}

Sessions::Sessions(clocks::Clock& clock, Outside outside) : clock_(&clock), outside_(std::move(outside)) {}

std::expected<fs::path, Phrase> Sessions::path(const panex::Flocket& flocket, const std::string& pane,
                                               std::string_view kind, const std::optional<std::string>& folder) {
  const auto known = agent_kind::parse(kind);
  if (!known)
    return std::unexpected("only Claude Code, Codex, Mistral Vibe, OpenCode and Grok conversations can be read so far");
  if (flocket.outside) {
    if (!outside_.transcript) return std::unexpected("its conversation hasn't been written yet");
    return outside_.transcript(pane);
  }
  const auto key = std::pair(origin_of(flocket), pane);
  const auto now = clock_->now();
  if (auto it = links_.find(key); it != links_.end() && now - it->second.found_at < kLinkFor) return it->second.found;
  std::expected<fs::path, Phrase> found;
  switch (*known) {
    case agent_kind::Kind::vibe:
      found = vibe_session(flocket, pane);
      break;
    case agent_kind::Kind::grok:
      found = grok_session(flocket, pane);
      break;
    case agent_kind::Kind::opencode:
      found = opencode_session(flocket, pane, folder);
      break;
    case agent_kind::Kind::codex:
      found = codex_session(flocket, pane);
      break;
    case agent_kind::Kind::claude: {
      auto claude = running(flocket, pane, folder);
      std::error_code ec;
      if (!claude)
        found = std::unexpected(claude.error());
      else if (!fs::exists(claude->transcript, ec))
        found = std::unexpected("its conversation hasn't been written yet");
      else
        found = claude->transcript;
      break;
    }
  }
  links_.insert_or_assign(key, Link{found, now});
  return found;
}

const Transcript* Sessions::read(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return read_vibe(path);
  if (auto id = opencode::session::id_in(path)) return read_opencode(path, *id);
  return read_file(path);
}

const Transcript* Sessions::read_vibe(const fs::path& folder) {
  auto stamp = vibe::session::stamp(folder);
  if (!stamp) return nullptr;
  auto cached = transcripts_.find(folder);
  if (auto it = vibe_stamps_.find(folder);
      it != vibe_stamps_.end() && it->second == *stamp && cached != transcripts_.end())
    return &cached->second;
  auto entries = vibe::session::entries(folder);
  if (!entries) return nullptr;
  Transcript fresh;
  fresh.cwd = vibe::session::working_directory(folder);
  for (const auto& entry : *entries) {
    const std::string at = vibe::session::iso_ms(walk::unsigned_at(entry, {"createdAt"}).value_or(0));
    const std::string type = walk::text_at(entry, {"type"});
    const std::string role = walk::text_at(entry, {"role"});
    if (type == "message" && role == "user" && walk::text_at(entry, {"source"}) == "turn_start") {
      fresh.request(vibe::session::message_text(entry), at);
    } else if (type == "message" && role == "assistant") {
      const std::string said(text::trim(vibe::session::message_text(entry)));
      if (!said.empty()) fresh.push(Message::agent(said, at));
    } else if (auto call = vibe::session::call(entry)) {
      auto [name, detail] = vibe::session::chat_tool(*call);
      fresh.note_named(call->id, name, detail);
      if (name == "Edit" || name == "Write") fresh.add_edited(detail);
      const std::uint64_t took = call->updated_ms > call->created_ms ? call->updated_ms - call->created_ms : 0;
      fresh.push(call_line(call->id, name, detail, at, call->running, call->failed, took));
    }
  }
  fresh.title = vibe::session::title(folder);
  vibe_stamps_.insert_or_assign(folder, *stamp);
  return &transcripts_.insert_or_assign(folder, std::move(fresh)).first->second;
}

const Transcript* Sessions::read_opencode(const fs::path& path, const std::string& id) {
  auto stamp = opencode::session::stamp();
  if (!stamp) return nullptr;
  const auto now = clock_->now();
  auto cached = transcripts_.find(path);
  if (auto it = opencode_stamps_.find(path); it != opencode_stamps_.end() && cached != transcripts_.end() &&
                                             (it->second.stamp == *stamp || now - it->second.taken_at < kExportEvery))
    return &cached->second;
  auto program = opencode::session::find_program();
  std::expected<json, std::string> exported = std::unexpected(std::string());
  if (program) exported = opencode::session::export_(*program, id);
  opencode_stamps_.insert_or_assign(path, OpenCodeStamp{*stamp, now});
  if (!exported) return cached == transcripts_.end() ? nullptr : &cached->second;

  Transcript fresh;
  fresh.cwd = walk::optional_at(*exported, {"info", "directory"});
  if (const json* messages = walk::at(*exported, {"messages"}); messages && messages->is_array())
    for (const auto& message : *messages) {
      const std::string role = walk::text_at(message, {"info", "role"});
      const std::string at = vibe::session::iso_ms(walk::unsigned_at(message, {"info", "time", "created"}).value_or(0));
      const json* parts = walk::at(message, {"parts"});
      if (!parts || !parts->is_array()) continue;
      for (const auto& part : *parts) {
        auto said = opencode::session::part_text(part);
        const std::string_view trimmed = said ? text::trim(*said) : std::string_view();
        if (!trimmed.empty()) {
          if (role == "user") fresh.request(trimmed, at);
          if (role == "assistant") fresh.push(Message::agent(std::string(trimmed), at));
        } else if (auto call = opencode::session::call(part)) {
          auto [name, detail] = opencode::session::chat_tool(*call);
          fresh.note_named(call->id, name, detail);
          if (name == "Edit" || name == "Write") fresh.add_edited(detail);
          std::optional<std::uint64_t> took;
          if (call->end) took = *call->end > call->start ? *call->end - call->start : 0;
          Message line =
              call_line(call->id, name, detail, vibe::session::iso_ms(call->start), call->running, call->failed, took);
          if (call->running) line.took_ms = took;
          fresh.push(std::move(line));
        }
      }
    }
  fresh.title = opencode::session::title(*exported);
  return &transcripts_.insert_or_assign(path, std::move(fresh)).first->second;
}

const Transcript* Sessions::read_file(const fs::path& path) {
  auto file = ::files::open(path);
  if (!file) return nullptr;
  const std::uint64_t length = file->size;
  Transcript& transcript = transcripts_[path];
  if (length < transcript.read_to) transcript = Transcript{};
  if (length == transcript.read_to) return &transcript;
  // Read in slices up to the size it had when opened, so a long file costs
  // one slice of memory at a time and a growing one ends the read.
  while (transcript.read_to < length) {
    auto slice =
        ::files::read_at(*file, transcript.read_to,
                         static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length - transcript.read_to)));
    if (!slice || slice->empty()) return nullptr;
    transcript.read_to += slice->size();
    transcript.feed(*slice);
  }
  if (grok::session::is_log(path)) {
    const fs::path folder = path.parent_path();
    transcript.title = grok::session::title(folder);
    transcript.cwd = grok::session::working_directory(folder);
  }
  return &transcript;
}

std::expected<std::vector<Message>, Phrase> Sessions::chat(const panex::Flocket& flocket, const std::string& pane,
                                                           std::string_view kind,
                                                           const std::optional<std::string>& folder) {
  auto where = path(flocket, pane, kind, folder);
  if (!where) return std::unexpected(where.error());
  const Transcript* transcript = read(*where);
  if (!transcript) return std::unexpected("its conversation couldn't be read");
  return std::vector<Message>(transcript->messages.begin(), transcript->messages.end());
}

std::optional<std::vector<Edited>> Sessions::edits(const panex::Flocket& flocket, const std::string& pane,
                                                   std::string_view kind, const std::optional<std::string>& folder) {
  auto where = path(flocket, pane, kind, folder);
  if (!where) return std::nullopt;
  const Transcript* transcript = read(*where);
  if (!transcript) return std::nullopt;
  const std::optional<std::string> base = transcript->cwd ? transcript->cwd : folder;
  auto resolve = [&](const std::string& file) {
    fs::path p(file);
    if (p.is_relative() && base) p = fs::path(*base) / p;
    return utf8::lossy(p.string());
  };
  std::vector<Edited> out;
  for (auto line = transcript->messages.rbegin(); line != transcript->messages.rend(); ++line) {
    if (line->role != Message::Role::tool || line->status == ToolStatus::failed) continue;
    auto files = transcript->call_files.find(line->id);
    if (files == transcript->call_files.end()) continue;
    const bool running = line->status == ToolStatus::running;
    for (const auto& file : files->second) {
      std::string p = resolve(file);
      if (auto it = std::ranges::find(out, p, &Edited::path); it != out.end())
        it->running = it->running || running;
      else
        out.push_back({std::move(p), running});
    }
  }
  for (const auto& file : transcript->tracked)
    if (std::string p = resolve(file); std::ranges::find(out, p, &Edited::path) == out.end())
      out.push_back({std::move(p), false});
  return out;
}

std::optional<Summary> Sessions::summary(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                                         const std::optional<std::string>& folder) {
  auto where = path(flocket, pane, kind, folder);
  if (!where) return std::nullopt;
  const Transcript* transcript = read(*where);
  if (!transcript) return std::nullopt;
  return summarize(*transcript, *where, wall_ms(*clock_));
}

void Sessions::retain_panes(const std::vector<std::pair<panex::Origin, std::string>>& listed) {
  const std::set<std::pair<panex::Origin, std::string>> live(listed.begin(), listed.end());
  std::erase_if(links_, [&](const auto& link) { return !live.contains(link.first); });
  std::set<fs::path> kept;
  for (const auto& [key, link] : links_)
    if (link.found) kept.insert(*link.found);
  if (outside_.transcripts)
    for (auto& p : outside_.transcripts()) kept.insert(std::move(p));
  std::erase_if(transcripts_, [&](const auto& t) { return !kept.contains(t.first); });
}

}  // namespace session
