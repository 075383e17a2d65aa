/*
 * Works out which file or folder a task is about, and how a path a task points at may be shown.
 * Text is normalized, lowercased and cut into words to see whether it refers to something as
 * "this". The two reads take their item from environment variables and hand it over through a
 * FrontAsk, at once for This and after an optional delay for FrontPlace. Dropped URLs and result
 * paths are checked against the file system on the calling thread, so a slow disk holds up the
 * caller.
 */
#include "vornkit/tasks/this_item.h"

#include <boost/url/parse.hpp>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <set>

namespace VornKit {

namespace {

namespace fs = std::filesystem;

std::string lowered(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  // Composing first makes "c" plus a combining cedilla equal to the single "ç" in the word lists,
  // which would otherwise not match byte for byte. Without a normalizer the text is lowered as it
  // stands.
  if (const auto* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status))
    unicode = nfc->normalize(unicode, status);
  // The root locale gives the same result on every machine; a Turkish one would turn "I" into a
  // dotless i, and "THIS" would no longer match.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// Maximal runs of letters, every other character separating them.
std::vector<std::string> words(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::vector<std::string> out;
  icu::UnicodeString word;
  auto flush = [&] {
    // Two separators in a row, as in "this, file", must not yield an empty word.
    if (word.isEmpty()) return;
    std::string utf8;
    word.toUTF8String(utf8);
    out.push_back(std::move(utf8));
    word.remove();
  };
  for (int32_t at = 0; at < unicode.length();) {
    UChar32 c = unicode.char32At(at);
    if (u_isalpha(c))
      word.append(c);
    else
      flush();
    // A character outside the basic plane takes two UTF-16 units; stepping by one would land in
    // the middle of it.
    at += U16_LENGTH(c);
  }
  // The last word has no separator after it to end it.
  flush();
  return out;
}

bool in(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A switch's value as an item: a folder when it ends in "/"; none when empty.
template <class T>
std::optional<T> faked(const std::string& value, bool folderFlag) {
  // The second field means opposite things in the two types, so `folderFlag` says which: "/a/b/"
  // gives a This with isFolder true, but a FrontPlace with isFile false. The disk isn't looked at.
  if (value.empty()) return std::nullopt;
  bool folder = value.ends_with('/');
  return T{value, folderFlag ? folder : !folder};
}

// "250" waits a quarter of a second, "never" never answers; any other text doesn't wait.
std::optional<Duration> fakeDelay(const VornShared::Environment& environment) {
  auto found = environment.find("VORN_FAKE_FRONT_DELAY");
  if (found == environment.end()) return Duration::zero();
  const std::string& text = found->second;
  if (text == "never") return std::nullopt;
  std::uint64_t ms = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // The whole text must be the number: from_chars stops at the "m" of "250ms" without failing, so
  // the end is checked too.
  if (failed != std::errc() || end != text.data() + text.size() || text.empty()) return Duration::zero();
  // The cap of 2^40 ms, about 35 years, keeps the conversion from overflowing: even in nanoseconds
  // it is about 1.1e18, which fits a signed 64-bit count.
  return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(std::min<std::uint64_t>(ms, 1ULL << 40)));
}

// Items that run, install, mount or link to something when "opened".
bool revealedExtension(const std::string& extension) {
  // Entries are lowercase and have no dot, the form extensionOf returns; one written otherwise
  // would never match.
  static const std::set<std::string, std::less<>> set{
      "app", "command", "tool", "terminal", "workflow", "action", "pkg", "mpkg", "fileloc", "webloc", "inetloc",
      "ftploc", "afploc", "mailloc", "newsloc", "vncloc", "atloc", "url", "sh", "bash", "zsh", "csh", "ksh", "tcsh",
      "fish", "py", "rb", "pl", "php", "js", "jxa", "scpt", "scptd", "applescript", "osax", "jar", "dmg", "iso", "img",
      "sparseimage", "sparsebundle", "prefpane", "saver", "qlgenerator", "plugin", "bundle", "framework", "kext",
      "dylib", "so", "service", "appex", "xpc", "systemextension", "mdimporter", "shortcut", "mobileconfig",
      "configprofile", "installer", "wflow", "dext", "xcodeproj", "xcworkspace", "playground", "swiftpm",
      // What this system's desktop would run or install.
      "desktop", "appimage", "deb", "rpm", "snap", "flatpak", "flatpakref"};
  return set.contains(extension);
}

std::string extensionOf(const fs::path& path) {
  auto name = path.filename().string();
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".bashrc" and "notes." give none, while
  // "a.tar.GZ" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  return lowered(std::string_view(name).substr(dot + 1));
}

}  // namespace

std::string This::folder() const {
  if (isFolder) return path;
  return fs::path(path).parent_path().string();
}

std::string This::name() const { return fs::path(path).filename().string(); }

bool This::said(std::string_view text) {
  auto list = words(lowered(text));
  for (std::size_t i = 0; i < list.size(); ++i)
    if (in(list[i], {"this", "these", "ça", "ceci", "cela"})) return true;
  // "ce" and its forms count only before one of these nouns: "résume ce fichier" does, "ce soir"
  // doesn't. Writing `i + 1 < size` also holds for an empty list, where `size - 1` would wrap
  // around.
  for (std::size_t i = 0; i + 1 < list.size(); ++i)
    if (in(list[i], {"ce", "cet", "cette", "ces"}) &&
        in(list[i + 1], {"fichier", "fichiers", "dossier", "dossiers", "document", "documents", "image", "images",
                         "photo", "photos", "pdf", "projet", "texte"}))
      return true;
  return false;
}

std::shared_ptr<FrontAsk<This>> This::ask(const Around& around, const VornShared::Environment& environment) {
  auto fake = environment.find("VORN_FAKE_THIS");
  if (fake == environment.end()) return FrontAsk<This>::answered(around, std::nullopt);
  return FrontAsk<This>::answered(around, faked<This>(fake->second, true));
}

std::shared_ptr<FrontAsk<FrontPlace>> FrontPlace::ask(const Around& around,
                                                      const VornShared::Environment& environment) {
  auto fake = environment.find("VORN_FAKE_FRONT");
  if (fake == environment.end()) return FrontAsk<FrontPlace>::answered(around, std::nullopt);
  // With a delay of "never" the ask stays unfinished, and a waiter is resumed with none once its
  // own limit passes. Under a limit of 300 ms, a delay of 250 normally arrives and one of 400
  // comes too late.
  return FrontAsk<FrontPlace>::answering(around, faked<FrontPlace>(fake->second, false), fakeDelay(environment));
}

std::optional<FrontPlace> FrontPlace::dropped(const std::vector<std::string>& urls) {
  for (const auto& text : urls) {
    auto url = boost::urls::parse_uri(text);
    if (!url || url->scheme() != "file") continue;
    // A file URL with another host names a file on that machine, not the local path of the same
    // spelling.
    if (!url->encoded_host().empty() && url->host() != "localhost") continue;
    std::string path = url->path();
    std::error_code error;
    auto status = fs::status(path, error);
    // status follows links, so a link whose target is gone is passed over and the next URL is
    // tried.
    if (error || !fs::exists(status)) continue;
    return FrontPlace{path, !fs::is_directory(status)};
  }
  return std::nullopt;
}

TaskOpen TaskOpen::decide(const std::string& path) {
  std::error_code error;
  // Links are resolved first so that the target is judged: a link "notes.txt" to "run.sh" counts
  // as "sh". The weak form accepts a path whose last parts don't exist.
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) resolved = fs::path(path);
  TaskOpen out{How::open, resolved.string()};
  struct stat facts {};
  // Nothing to look at runs nothing: the default app says what is wrong with it.
  if (::stat(resolved.c_str(), &facts) != 0) return out;
  // Execute bits on a folder only allow entering it, so a folder is judged by its extension alone.
  // A regular file is revealed for any execute bit or a listed extension: "notes.txt" opens with
  // mode 0644 but not with 0755. Devices, sockets and pipes are revealed.
  bool revealed = S_ISDIR(facts.st_mode) ? revealedExtension(extensionOf(resolved))
                                         : !S_ISREG(facts.st_mode) || (facts.st_mode & 0111) != 0 ||
                                               revealedExtension(extensionOf(resolved));
  out.how = revealed ? How::reveal : How::open;
  return out;
}

}  // namespace VornKit
