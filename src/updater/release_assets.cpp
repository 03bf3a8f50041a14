// Which file of a release this machine downloads: the Linux archive of its
// architecture, else an archive that names no platform at all.
#include "updater/release_check.h"

#include <initializer_list>

namespace {

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// False when the suffix is longer than the text, before any compare: "a.gz" against ".tar.gz" is 4
// characters against 7.
bool ends_with(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Only ASCII capitals change, and other bytes such as UTF-8 stay as they are, so the word tests
// below also match "Linux" or "AARCH64".
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_arm(const std::string& machine) { return machine == "aarch64" || machine == "arm64"; }
bool is_x86(const std::string& machine) { return machine == "x86_64" || machine == "amd64"; }

}  // namespace

std::string this_machine() {
#if defined(__aarch64__)
  return "aarch64";
#elif defined(__x86_64__)
  return "x86_64";
#else
  return "unknown";
#endif
}

// Walks each brace-matched object of the "assets" array. An asset is dropped when it has no URL,
// when its name points at Windows or macOS, or when it is no .tar.gz, .tar.xz or .zip. A Linux
// name counts only when it names this machine's architecture, the last such one winning; otherwise
// the first archive naming no foreign architecture is kept. For aarch64 with
// "app-linux-x86_64.tar.gz" then "app.tar.gz", the second is returned.
std::string choose_release_asset(const std::string& release, const std::string& machine) {
  const size_t key = release.find("\"assets\"");
  const size_t open = key == std::string::npos ? std::string::npos : release.find('[', key);
  if (open == std::string::npos) return {};
  const std::string assets = balanced_block(release, open, '[', ']');
  const bool arm = is_arm(machine);
  const bool x86 = is_x86(machine);
  std::string linux_url, generic_url;
  for (size_t at = assets.find('{'); at != std::string::npos;) {
    const std::string asset = balanced_block(assets, at, '{', '}');
    // The next search starts just past this object, since the block runs from its '{' through its
    // matching '}'.
    at = assets.find('{', at + asset.size());
    const std::string name = lower_ascii(json_find_string(asset, "name"));
    const std::string url = json_find_string(asset, "browser_download_url");
    if (url.empty()) continue;
    if (contains_any(name, {"windows", "win64", "win32", "win-", "-win", "macos", "darwin", "mac-", "-mac", ".exe"}))
      continue;
    if (!ends_with(name, ".tar.gz") && !ends_with(name, ".tar.xz") && !ends_with(name, ".zip")) continue;
    const bool names_x86 = contains_any(name, {"x86_64", "amd64"});
    const bool names_arm = contains_any(name, {"aarch64", "arm64"});
    if (name.find("linux") != std::string::npos) {
      if ((arm && names_arm) || (x86 && names_x86)) linux_url = url;  // a later one replaces an earlier one
      continue;
    }
    // Archives built for one machine are no generic archive for another.
    if ((names_x86 && !x86) || (names_arm && !arm)) continue;
    if (generic_url.empty()) generic_url = url;
  }
  return linux_url.empty() ? generic_url : linux_url;
}
