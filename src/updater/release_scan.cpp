// Reading the release feed: the first release, its version and commit, and the verdict
// against the running build.
#include "updater/release_check.h"

#include <regex>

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

  std::smatch match;
  static const std::regex commit_pattern("commit ([a-f0-9]+)");
  if (std::regex_search(description, match, commit_pattern)) info.commit = match[1];
  static const std::regex version_pattern("\\*\\*Version:\\*\\* ([0-9.]+)");
  info.version = std::regex_search(description, match, version_pattern) ? std::string(match[1]) : tag;
  if (!info.version.empty() && (info.version[0] == 'v' || info.version[0] == 'V')) info.version.erase(0, 1);

  info.archive_url = choose_release_asset(release, machine);
  if (info.archive_url.empty()) info.error = "No Linux download available for this release.";

  // No ordering: an older release that differs counts as an update too.
  if (!info.commit.empty()) info.update_available = info.commit.substr(0, 7) != commit;
  else info.update_available = info.version != version;
  return info;
}
