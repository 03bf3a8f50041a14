// A stand-in for yt-dlp: a shell script that records every argument vector it is
// started with, prints what the test gave it, and writes the audio file a download asks
// for. Its folder holds its files:
//   calls     every run's arguments, one a line, each run ended by a line "----"
//   output    printed as it is (recorded JSON lines, warnings ...)
//   download  an extension: the file "audio" is copied to the -o template with it
//   extra     shell lines run last (in the script's own shell)
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace youtube_test {

using Call = std::vector<std::string>;

class FakeYtdlp {
 public:
  explicit FakeYtdlp(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    std::ofstream(path()) << R"SH(#!/bin/sh
here="$(dirname "$0")"
{ for a in "$@"; do printf '%s\n' "$a"; done; printf '%s\n' '----'; } >> "$here/calls"
if [ -f "$here/output" ]; then cat "$here/output"; fi
if [ -f "$here/download" ]; then
  out=""; prev=""
  for a in "$@"; do
    if [ "$prev" = "-o" ]; then out="$a"; fi
    prev="$a"
  done
  if [ -n "$out" ]; then
    ext="$(cat "$here/download")"
    target="$(printf '%s' "$out" | sed "s/%(ext)s/$ext/")"
    cp "$here/audio" "$target"
  fi
fi
if [ -f "$here/extra" ]; then . "$here/extra"; fi
exit 0
)SH";
    chmod(path().c_str(), 0755);
  }

  std::filesystem::path path() const { return folder_ / "yt-dlp"; }
  std::wstring wpath() const { return path().wstring(); }

  void print(const std::string& text) const { write("output", text); }
  // Downloads copy `audio` under the asked name with this extension.
  void download_as(const std::string& extension, const std::filesystem::path& audio) const {
    std::filesystem::copy_file(audio, folder_ / "audio", std::filesystem::copy_options::overwrite_existing);
    write("download", extension);
  }
  void run_also(const std::string& shell_lines) const { write("extra", shell_lines); }
  std::filesystem::path file(const std::string& name) const { return folder_ / name; }

  std::vector<Call> calls() const {
    std::vector<Call> all;
    std::ifstream in(folder_ / "calls");
    Call current;
    for (std::string line; std::getline(in, line);) {
      if (line == "----") {
        all.push_back(current);
        current.clear();
      } else {
        current.push_back(line);
      }
    }
    return all;
  }
  void forget_calls() const { std::filesystem::remove(folder_ / "calls"); }

 private:
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::filesystem::path folder_;
};

// One line of yt-dlp's --flat-playlist --dump-json listing.
inline std::string ytdlp_line(const std::string& id, const std::string& title, const std::string& channel,
                              const std::string& duration_fields = "\"duration\": 225.0") {
  return "{\"_type\": \"url\", \"ie_key\": \"Youtube\", \"id\": \"" + id + "\", \"url\": \"https://www.youtube.com/watch?v=" +
         id + "\", \"title\": \"" + title + "\", \"description\": null, " + duration_fields + ", \"channel_id\": \"UC" +
         id + "\", \"channel\": \"" + channel + "\", \"view_count\": 1234}\n";
}

// One item of the Data API's search answer.
inline std::string api_item(const std::string& id, const std::string& title, const std::string& channel) {
  return R"({"kind": "youtube#searchResult", "etag": "e", "id": {"kind": "youtube#video", "videoId": ")" + id +
         R"("}, "snippet": {"publishedAt": "2020-01-01T00:00:00Z", "channelId": "UCx", "title": ")" + title +
         R"(", "description": "About it", "thumbnails": {"default": {"url": "https://i.example/x.jpg"}}, "channelTitle": ")" +
         channel + R"(", "liveBroadcastContent": "none"}})";
}

inline std::string api_page(const std::vector<std::string>& items, const std::string& next_token) {
  std::string body = "{\n  \"kind\": \"youtube#searchListResponse\",\n  \"etag\": \"x\",\n";
  if (!next_token.empty()) body += "  \"nextPageToken\": \"" + next_token + "\",\n";
  body += "  \"regionCode\": \"FR\",\n  \"pageInfo\": {\"totalResults\": 1000000, \"resultsPerPage\": 25},\n  \"items\": [\n";
  for (size_t i = 0; i < items.size(); ++i) body += (i ? ",\n" : "") + items[i];
  return body + "\n  ]\n}\n";
}

// A second of a tone as WebM audio (Vorbis), made with the ffmpeg program once per run
// and shared by the test processes; empty when it could not be made.
inline std::filesystem::path shared_webm_tone() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("sorvelin-test-clips-" + std::to_string(getuid())) / "webm";
  const fs::path file = folder / "tone.webm";
  if (fs::exists(file)) return file;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path part = folder / (".tone.webm." + std::to_string(getpid()));
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1"
                              " -c:a libvorbis -f webm '" + part.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(part, file, ignored);
  return fs::exists(file) ? file : fs::path();
}

}  // namespace youtube_test
