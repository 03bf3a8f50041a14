#include "podcasts/episode_files.h"

#include "platform/win32/win32_files.h"

#include <algorithm>
#include <cwchar>
#include <set>

const wchar_t kPartialSuffix[] = L".part";

namespace {

// Bytes of one name on Linux file systems.
constexpr size_t kNameMax = 255;
// Room kept for " (N)" with N of up to ten digits.
constexpr size_t kNumberRoom = 13;
// Room kept for the ".N" (up to ".99") of a temporary name whose plain form is taken.
constexpr size_t kTemporaryNumberRoom = 3;

size_t utf8_length(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (u < 0x10000) return 3;
  return 4;
}

size_t utf8_length(const std::wstring& text) {
  size_t n = 0;
  for (wchar_t c : text) n += utf8_length(c);
  return n;
}

void trim_trailing_blanks_and_dots(std::wstring& text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
}

// C0, DEL and C1, and the line and paragraph separators.
bool is_control(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool is_ascii_alnum(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool ends_with_separator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'/' || path.back() == L'\\');
}

}  // namespace

std::wstring sanitize_file_name(const std::wstring& text) {
  // Titles spread over lines ("Episode\n  42") give one line of single blanks.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (is_control(c)) c = L' ';
    else if (std::wcschr(L"\"*/:<>?\\|", c)) c = L'_';
    if (c == L' ' && (out.empty() || out.back() == L' ')) continue;
    out += c;
  }
  trim_trailing_blanks_and_dots(out);
  // A leading dot would hide the file (and "." or ".." name no file of ours).
  const size_t start = out.find_first_not_of(L". ");
  out.erase(0, start == std::wstring::npos ? out.size() : start);
  return out;
}

std::wstring url_extension(const std::wstring& url) {
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  // The host is no file name: "http://example.com" has no extension.
  const size_t scheme = path.find(L"://");
  if (scheme != std::wstring::npos) {
    const size_t first_slash = path.find(L'/', scheme + 3);
    path = first_slash == std::wstring::npos ? std::wstring() : path.substr(first_slash);
  }
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.rfind(L'/');
  if (dot == std::wstring::npos || slash == std::wstring::npos || dot < slash) return L".mp3";
  const std::wstring extension = path.substr(dot);
  const size_t letters = extension.size() - 1;
  if (letters < 1 || letters > 5 || !std::all_of(extension.begin() + 1, extension.end(), is_ascii_alnum))
    return L".mp3";
  return extension;
}

std::wstring fit_file_name(const std::wstring& base, const std::wstring& extension) {
  const size_t reserved = utf8_length(extension) + kNumberRoom + kTemporaryNumberRoom + utf8_length(kPartialSuffix);
  const size_t room = kNameMax > reserved ? kNameMax - reserved : 0;
  if (utf8_length(base) <= room) return base;
  std::wstring out;
  size_t used = 0;
  for (wchar_t c : base) {
    const size_t n = utf8_length(c);
    if (used + n > room) break;
    out += c;
    used += n;
  }
  trim_trailing_blanks_and_dots(out);
  return out;
}

DownloadPlan plan_episode_downloads(const std::wstring& folder, const std::wstring& feed_name,
                                    const std::vector<const PodcastEpisode*>& episodes) {
  DownloadPlan plan;
  std::wstring dir = folder;
  if (!ends_with_separator(dir)) dir += L'/';
  const std::wstring feed_folder = fit_file_name(sanitize_file_name(feed_name), L"");
  if (!feed_folder.empty()) {
    dir += feed_folder + L'/';
    CreateDirectoryW(dir.c_str(), nullptr);
  }
  std::set<std::wstring> given;
  for (const PodcastEpisode* episode : episodes) {
    const std::wstring extension = url_extension(episode->audio_url);
    std::wstring base = fit_file_name(sanitize_file_name(episode->title), extension);
    if (base.empty()) base = L"episode";
    std::wstring name = base + extension;
    if (PathFileExistsW((dir + name).c_str())) {
      ++plan.skipped;
      continue;
    }
    for (int n = 2; given.count(name); ++n) {
      wchar_t number[24];
      std::swprintf(number, 24, L" (%d)", n);
      name = base + number + extension;
    }
    given.insert(name);
    plan.requests.push_back({dir + name, episode->audio_url});
  }
  return plan;
}
