// Where the program asks for yt-dlp's latest release and fetches its copy, below the
// [Services] GitHubApi and GitHubWeb addresses a test points at its own server.
#pragma once

#include <string>

namespace ytdlp_release {

inline const char kReleasePath[] = "/repos/yt-dlp/yt-dlp/releases/latest";

inline std::string asset_path() {
#if defined(__x86_64__)
  return "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux";
#elif defined(__aarch64__)
  return "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux_aarch64";
#else
  return "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
#endif
}

}  // namespace ytdlp_release
