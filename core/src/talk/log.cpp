/*
 * Writes a change to the talk book as one line of JSON and plays such lines back into the book,
 * its notes and its allowed pairs. replay cuts the log at its line feeds, decodes each whole line
 * and hands it to Replay, which edits the caller's vectors in place. Replay's two maps hold the
 * vector place of each id and must stay in step with those vectors.
 */
#include "talk/log.h"

#include <algorithm>
#include <unordered_map>

#include "base/json/write.h"

namespace talk {

std::string log_line(const Change& c) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (c.thread) out["thread"] = value(*c.thread);
  if (c.message) out["message"] = value(*c.message);
  if (c.note) out["note"] = value(*c.note);
  // The test is for presence, so index 0 is written too.
  if (c.index) out["index"] = *c.index;
  if (c.allow) out["allow"] = value(*c.allow);
  if (c.revoke) out["revoke"] = value(*c.revoke);
  if (c.watch) out["watch"] = value(*c.watch);
  if (c.unwatch) out["unwatch"] = value(*c.unwatch);
  if (c.next) out["next"] = {{"next_thread", c.next->next_thread}, {"next_message", c.next->next_message}};
  if (c.clear) out["clear"] = true;
  // JSON escapes line feeds inside strings, so the one added here is the line's end, by which
  // replay tells a whole line from a torn one.
  return json::compact(out) + "\n";
}

namespace {

// The book's parts with the places of their threads and messages, so that
// a long log replays in time linear in its lines.
class Replay {
 public:
  Replay(Book& book, std::vector<Note>& notes, std::vector<Pair>& allowed)
      : book_(book), notes_(notes), allowed_(allowed) {
    index();
  }

  void apply(Change c) {
    // Goes first, so that the line's other members land in the emptied book. The maps must be
    // rebuilt, or put would write to places that are gone. The allowed pairs stay.
    if (c.clear) {
      book_ = Book{};
      notes_.clear();
      index();
    }
    if (c.thread) put(book_.threads, threads_, c.thread->id, *c.thread);
    if (c.message) put(book_.messages, messages_, c.message->id, *c.message);
    if (c.note) {
      // With three notes, index 1 overwrites and index 3 appends; the same line again finds place
      // 3 taken and overwrites it.
      if (c.index && *c.index < notes_.size())
        notes_[*c.index] = std::move(*c.note);
      else
        notes_.push_back(std::move(*c.note));
    }
    if (c.allow && std::ranges::find(allowed_, *c.allow) == allowed_.end()) allowed_.push_back(std::move(*c.allow));
    if (c.revoke) std::erase(allowed_, *c.revoke);
    if (c.watch && std::ranges::find(book_.watching, *c.watch) == book_.watching.end())
      book_.watching.push_back(std::move(*c.watch));
    if (c.unwatch) std::erase(book_.watching, *c.unwatch);
    // These are absolute values, not steps, so applying them twice does no harm.
    if (c.next) {
      book_.next_thread = c.next->next_thread;
      book_.next_message = c.next->next_message;
    }
  }

 private:
  template <class T, class Key>
  static void put(std::vector<T>& items, std::unordered_map<Key, std::size_t>& places, const Key& key, T& item) {
    // A new key gets the place its item is about to take. The key may lie inside the item, so the
    // map copies it before the item is moved.
    auto [place, added] = places.try_emplace(key, items.size());
    if (added)
      items.push_back(std::move(item));
    else
      items[place->second] = std::move(item);
  }

  // The first of each id, as the book's own lookups find it.
  void index() {
    threads_.clear();
    messages_.clear();
    for (std::size_t i = 0; i < book_.threads.size(); ++i) threads_.try_emplace(book_.threads[i].id, i);
    for (std::size_t i = 0; i < book_.messages.size(); ++i) messages_.try_emplace(book_.messages[i].id, i);
  }

  Book& book_;
  std::vector<Note>& notes_;
  std::vector<Pair>& allowed_;
  std::unordered_map<std::string, std::size_t> threads_;
  std::unordered_map<std::uint64_t, std::size_t> messages_;
};

}  // namespace

Replayed replay(std::string_view log, Book& book, std::vector<Note>& notes, std::vector<Pair>& allowed) {
  Replayed out;
  Replay into(book, notes, allowed);
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    if (end == std::string_view::npos) {
      out.torn = true;
      break;
    }
    auto change = json::read<Change>(log.substr(0, end));
    // Moves on before the result is looked at, so an unreadable line can't hold up the loop.
    log.remove_prefix(end + 1);
    if (!change) {
      if (!out.damaged) out.damaged = change.error();
      continue;
    }
    into.apply(std::move(*change));
    ++out.applied;
  }
  return out;
}

}  // namespace talk
