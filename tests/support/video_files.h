// Small video files the tests make for themselves with the ffmpeg program. Each kind is
// made once per test run and shared by the test processes (they only read it).
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_video {

struct Clip {
  double seconds = 2;
  bool picture = true;       // the test pattern, 160 x 120 at 10 frames a second
  bool subtitles = true;     // one subtitle track, "Words"
  bool track_titles = true;  // the audio tracks are "First" and "Second"
  std::string second_language;  // of the second audio track; empty: none
  std::string title = "Test Pattern";
};

// A Matroska file at `path`: the picture, two tones (440 and 660 Hz) as its audio
// tracks, the subtitle track, the title. True when written.
inline bool write_clip(const std::string& path, const Clip& clip = {}) {
  const std::string length = std::to_string(clip.seconds);
  std::string command = "ffmpeg -hide_banner -loglevel error -y";
  std::string maps;
  int input = 0;
  if (clip.picture) {
    command += " -f lavfi -i testsrc=size=160x120:rate=10:duration=" + length;
    maps += " -map " + std::to_string(input++) + ":v";
  }
  for (const char* frequency : {"440", "660"}) {
    command += std::string(" -f lavfi -i sine=frequency=") + frequency + ":sample_rate=22050:duration=" + length;
    maps += " -map " + std::to_string(input++) + ":a";
  }
  if (clip.subtitles) {
    // One cue in the first second, from a file the player would not take for
    // subtitles of its own.
    const std::string cues = path + ".cues.txt";
    std::ofstream(cues) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    command += " -f srt -i '" + cues + "'";
    maps += " -map " + std::to_string(input++) + ":s";
  }
  command += maps;
  // Every frame a key frame: seeks land where they are asked to.
  if (clip.picture) command += " -c:v mpeg4 -g 1";
  command += " -c:a libvorbis -ac 1";
  if (clip.subtitles) command += " -c:s srt -metadata:s:s:0 title=Words";
  if (clip.track_titles) command += " -metadata:s:a:0 title=First -metadata:s:a:1 title=Second";
  if (!clip.second_language.empty()) command += " -metadata:s:a:1 language=" + clip.second_language;
  if (!clip.title.empty()) command += " -metadata title='" + clip.title + "'";
  command += " -f matroska '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// The clip named `name` (its file name) as `clip` describes it, made on first use in
// this run's temporary folder; empty when it could not be made.
inline std::filesystem::path shared_clip(const std::string& name, const Clip& clip = {}) {
  namespace fs = std::filesystem;
  std::string kind = std::to_string(static_cast<int>(clip.seconds * 1000)) + (clip.picture ? "p" : "") +
                     (clip.subtitles ? "s" : "") + (clip.track_titles ? "t" : "") + clip.second_language + "-" +
                     clip.title;
  for (char& c : kind)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const fs::path folder = fs::temp_directory_path() / ("sorvelin-test-clips-" + std::to_string(getuid())) / kind;
  const fs::path file = folder / name;
  if (fs::exists(file)) return file;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // Made aside and renamed into place, so that a process running beside this one never
  // sees half a file.
  const fs::path part = folder / ("." + name + "." + std::to_string(getpid()));
  if (!write_clip(part.string(), clip)) return {};
  fs::remove(part.string() + ".cues.txt", ignored);
  fs::rename(part, file, ignored);
  return fs::exists(file) ? file : fs::path();
}

}  // namespace test_video
