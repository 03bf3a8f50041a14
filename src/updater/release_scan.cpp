// Reading the release feed: the first release, its version and commit, and the verdict
// against the running build.
#include "updater/release_check.h"

namespace {

// The characters of `chars` right after the first `lead` that has at least one, or "".
// A plain scan: std::regex recurses once a character and overflows the stack on a long run.
std::string run_after(const std::string& text, const std::string& lead, const char* chars) {
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const size_t start = at + lead.size();
    size_t end = text.find_first_not_of(chars, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) return text.substr(start, end - start);
  }
  return {};
}

}  // namespace

std::string json_find_string(const std::string& json, const std::string& key) {
  const size_t name = json.find('"' + key + '"');
  if (name == std::string::npos) return {};
  const size_t colon = json.find(':', name + key.size() + 2);
  if (colon == std::string::npos) return {};
  const size_t open = json.find('"', colon + 1);
  if (open == std::string::npos) return {};
  size_t end = open + 1;
  while (end < json.size() && !(json[end] == '"' && json[end - 1] != '\\')) ++end;
  return json.substr(open + 1, end - open - 1);
}

std::string balanced_block(const std::string& text, size_t open, char open_char, char close_char) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == open_char) ++depth;
    else if (text[i] == close_char && --depth == 0) return text.substr(open, i - open + 1);
  }
  return text.substr(open);
}

UpdateInfo read_release_feed(const std::string& body, const std::string& machine, const std::string& version,
                             const std::string& commit) {
  UpdateInfo info;
  if (body.empty()) {
    info.error = "Failed to connect to GitHub. Please check your internet connection.";
    return info;
  }
  const size_t list = body.find('[');
  const size_t first = list == std::string::npos ? std::string::npos : body.find('{', list);
  if (first == std::string::npos) {
    info.error = "No releases found.";
    return info;
  }
  const std::string release = balanced_block(body, first, '{', '}');
  const std::string description = json_find_string(release, "body");
  const std::string tag = json_find_string(release, "tag_name");

  info.commit = run_after(description, "commit ", "0123456789abcdef");
  info.version = run_after(description, "**Version:** ", "0123456789.");
  if (info.version.empty()) info.version = tag;
  if (!info.version.empty() && (info.version[0] == 'v' || info.version[0] == 'V')) info.version.erase(0, 1);

  info.archive_url = choose_release_asset(release, machine);
  if (info.archive_url.empty()) info.error = "No Linux download available for this release.";

  // No ordering: an older release that differs counts as an update too.
  if (!info.commit.empty()) info.update_available = info.commit.substr(0, 7) != commit;
  else info.update_available = info.version != version;
  return info;
}
