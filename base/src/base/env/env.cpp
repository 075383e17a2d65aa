/*
 * Looks up variables either in the process's environment or in a map of given values. Both kinds
 * supply only get and all; the folder lookups are built on get in the base class, so they follow
 * the same rules for either.
 */
#include "base/env/env.h"

#include <cstdlib>

extern char** environ;

namespace env {
namespace {

class Process final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // getenv needs a terminated string, which a string_view doesn't promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::vector<std::pair<std::string, std::string>> all() const override {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** each = environ; each != nullptr && *each != nullptr; ++each) {
      std::string_view entry(*each);
      auto equals = entry.find('=');
      if (equals == std::string_view::npos) continue;
      // Split at the first equals sign only: A=b=c gives A and b=c.
      out.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return out;
  }
};

}  // namespace

std::optional<std::string> Env::value(std::string_view name) const {
  auto got = get(name);
  if (!got || got->empty()) return std::nullopt;
  return got;
}

std::optional<std::filesystem::path> Env::home() const {
  auto got = value("HOME");
  if (!got) return std::nullopt;
  return std::filesystem::path(*got);
}

std::optional<std::filesystem::path> Env::config_home() const {
  if (auto config = value("XDG_CONFIG_HOME")) return std::filesystem::path(*config);
  if (auto at = home()) return *at / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> Env::data_home() const {
  if (auto data = value("XDG_DATA_HOME")) return std::filesystem::path(*data);
  if (auto at = home()) return *at / ".local" / "share";
  return std::nullopt;
}

std::vector<std::filesystem::path> Env::search_path() const {
  std::vector<std::filesystem::path> folders;
  auto path = get("PATH");
  if (!path) return folders;
  std::string_view rest = *path;
  while (!rest.empty()) {
    // With /a::/b the first turn adds /a, the second finds an empty piece and skips it, and the
    // third finds no colon, adds /b and ends the loop.
    auto colon = rest.find(':');
    if (auto folder = rest.substr(0, colon); !folder.empty()) folders.emplace_back(folder);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

const Env& process() {
  static const auto* own = new Process;
  return *own;
}

Fixed::Fixed(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}

Fixed::Fixed(const Env& from) {
  // A name listed twice keeps its last value. The strings are moved out of the list that all()
  // returned by value, so `from` is untouched.
  for (auto& [name, value] : from.all()) values_.insert_or_assign(std::move(name), std::move(value));
}

std::optional<std::string> Fixed::get(std::string_view name) const {
  // Found without building a string, as the map's std::less<> compares a string_view with its keys
  // directly.
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, std::string>> Fixed::all() const { return {values_.begin(), values_.end()}; }

Fixed& Fixed::set(std::string name, std::string value) {
  values_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

Fixed& Fixed::unset(std::string_view name) {
  if (auto found = values_.find(name); found != values_.end()) values_.erase(found);
  return *this;
}

}  // namespace env
