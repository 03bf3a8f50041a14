/*
 * Plays a search result either as a watch page in the video engine or as an audio file downloaded
 * by run_ytdlp into a temporary folder. play_youtube_result first clears downloads that are more
 * than six hours old, then chooses the path by the video-mode setting. A failed audio download or
 * open falls back to the watch page when the video engine is available. The id is passed through
 * usable_id before it is put into any path or argument.
 */
#include "youtube/youtube_play.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/settings_services.h"
#include "core/speech_queue.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "playback/libmpv_loader.h"
#include "playback/play_entry.h"
#include "youtube/youtube_search.h"
#include "youtube/ytdlp_runner.h"

namespace {

// Six hours is 6 × 3600 s × 10^7 intervals of 100 ns per second, which is 216,000,000,000.
constexpr ULONGLONG kSixHoursIn100ns = 216000000000ULL;

const wchar_t* const kAudioExtensions[] = {L".m4a", L".mp4", L".aac", L".mp3", L".webm", L".opus"};

void say(const char* key) { speak_text(tr_utf8(key), true); }

// Joins the two 32-bit halves into one count of 100 ns intervals.
ULONGLONG file_time_value(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The id as it goes into a path or an argument: cleaned, and refused unless plain.
bool usable_id(const YouTubeResult& result, std::wstring& id) {
  id = sanitize_shell_arg(result.id);
  return is_plain_youtube_id(id);
}

bool open_watch_page(const YouTubeResult& result) {
  std::wstring url;
  if (!youtube_watch_url(result, url)) return false;
  name_entry(url, result.title);
  return open_media_url(url, true);
}

}  // namespace

std::wstring youtube_temp_folder() {
  wchar_t temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // Empty when the path cannot be read or does not fit in MAX_PATH.
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring folder = temp;
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder + L"Sorvelin";
}

bool youtube_watch_url(const YouTubeResult& result, std::wstring& url) {
  std::wstring id;
  if (!usable_id(result, id)) return false;
  url = service_base(OnlineService::youtube_web) + L"/watch?v=" + id;
  return true;
}

bool ytdlp_download_audio(const YouTubeResult& result, std::wstring& path) {
  if (!ytdlp_available()) return false;
  std::wstring id;
  std::wstring url;
  if (!usable_id(result, id) || !youtube_watch_url(result, url)) return false;
  const std::wstring folder = youtube_temp_folder();
  if (folder.empty()) return false;
  // The result is ignored; a folder that cannot be made shows up later as no file being found.
  CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
  const std::wstring base = folder + L"/yt-" + id;
  // The output template lets the tool choose the extension, so the file is then looked for under
  // each known audio extension in turn.
  run_ytdlp({L"-f", L"bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", L"--no-playlist", L"--no-progress",
             L"--no-warnings", L"--quiet", L"-o", base + L".%(ext)s", url});
  // The first existing file in list order wins, so a stale ".m4a" for the same id is taken before
  // a new ".webm".
  for (const wchar_t* extension : kAudioExtensions) {
    const std::wstring candidate = base + extension;
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool play_youtube_result(const YouTubeResult& result) {
  // Runs before every play, so old downloads are removed as new ones are made.
  clean_youtube_temp();
  if (get_youtube_video_mode()) {
    if (open_watch_page(result)) {
      say("Playing video");
      return true;
    }
    say("Failed to load video");
    return false;
  }
  say("Downloading audio");
  // The download holds the UI thread: the words go out now, not after it.
  speech_queue_flush();
  std::wstring file;
  // The file is sound only, whatever its container: the audio engine takes it.
  const bool downloaded = ytdlp_download_audio(result, file);
  // The result's title names the file, whose own name is only the video's id.
  if (downloaded) name_entry(file, result.title);
  if (downloaded && open_audio_file(file)) {
    say("Playing");
    return true;
  }
  // Reached both when the download failed and when the downloaded file would not open.
  if (video_engine_available() && open_watch_page(result)) {
    say("Playing via video engine");
    return true;
  }
  say("Failed to play this video");
  return false;
}

void clean_youtube_temp() {
  const std::wstring folder = youtube_temp_folder();
  if (folder.empty()) return;
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((folder + L"/yt-*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const ULONGLONG now = file_time_value(now_time);
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const ULONGLONG written = file_time_value(entry.ftLastWriteTime);
    // Files written at or after now are kept, which also prevents the unsigned subtraction from
    // wrapping.
    if (written < now && now - written > kSixHoursIn100ns) DeleteFileW((folder + L"/" + entry.cFileName).c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void reset_youtube_state() {
  clean_youtube_temp();
  g_youtube_results.clear();
  g_youtube_next_page_token.clear();
  g_youtube_query.clear();
}
