// Making a play-list entry current and starting it: files and URLs on the audio engine
// through the tempo processor, with retries, error texts and the end-of-entry notice.
#include "playback/play_entry.h"

#include "audio/effects_chain.h"
#include "audio/tempo_processor.h"
#include "core/app_messages.h"
#include "ids/command_ids.h"
#include "core/display_refresh.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/recent_files.h"
#include "core/settings.h"
#include "core/settings_services.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/playlist_files.h"
#include "playback/playlist_notice.h"
#include "playback/quiet_failures.h"
#include "playback/resume_positions.h"
#include "playback/stream_titles.h"
#include "playback/chapters.h"
#include "playback/libmpv_loader.h"
#include "playback/tags.h"
#include "playback/video_commands.h"
#include "playback/video_engine.h"
#include "playback/video_window.h"

#include <algorithm>
#include <string>

namespace {

const wchar_t* const kVideoExtensions[] = {L".mkv", L".avi",  L".mov", L".webm", L".flv",
                                           L".ts",  L".m2ts", L".vob", L".ogv",  L".3gp",
                                           L".mpg", L".mpeg", L".m4v", L".divx", L".rmvb"};
const wchar_t* const kMidiExtensions[] = {L".mid", L".midi", L".kar", L".rmi"};

template <size_t N>
bool has_extension(const std::wstring& path, const wchar_t* const (&list)[N]) {
  const std::wstring ext = win32::fold_case(extension_of(path));
  return !ext.empty() && std::any_of(std::begin(list), std::end(list), [&](const wchar_t* e) { return ext == e; });
}

bool starts_with_ignoring_case(const std::wstring& text, const wchar_t* prefix) {
  const std::wstring p = prefix;
  return text.size() >= p.size() && win32::fold_case(text.substr(0, p.size())) == p;
}

// `reason` is what a scheduled start says of the failure instead of the box.
void error_box(const std::wstring& text, const std::wstring& reason, UINT icon = MB_ICONERROR) {
  tell_failure(text, reason, icon);
}

void error_box(const wchar_t* text) { error_box(text, text); }

// Spoken failures of the video engine; a scheduled start tells them itself.
void say_failure(const char* text) {
  if (!keep_quiet_failure(tr(text))) speak_text(tr_utf8(text), true);
}

const char* file_error_text(int code) {
  switch (code) {
    case BASS_ERROR_MEM: return "Out of memory.";
    case BASS_ERROR_FILEOPEN: return "Could not open the file.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_NO3D: return "3D sound is not available.";
    case BASS_ERROR_FILEFORM: return "Unsupported file format.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Unknown error.";
  }
}

const char* url_error_text(int code) {
  switch (code) {
    case BASS_ERROR_FILEOPEN: return "Could not connect to URL.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_SSL: return "SSL/HTTPS not supported.";
    case BASS_ERROR_NONET: return "No internet connection.";
    case BASS_ERROR_TIMEOUT: return "Connection timed out.";
    case BASS_ERROR_FILEFORM: return "Unsupported stream format. Check bass_aac.dll is in lib folder.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Could not open stream.";
  }
}

}  // namespace

void release_audio_entry(bool drop_meta_sync) {
  if (g_output_stream) {
    if (g_end_sync) BASS_ChannelRemoveSync(g_output_stream, g_end_sync);
    g_end_sync = 0;
    remove_all_effects();
    BASS_ChannelStop(g_output_stream);
    BASS_StreamFree(g_output_stream);
  }
  if (g_source_stream) {
    if (drop_meta_sync && g_meta_sync) BASS_ChannelRemoveSync(g_source_stream, g_meta_sync);
    BASS_StreamFree(g_source_stream);
  }
  if (drop_meta_sync) g_meta_sync = 0;
  g_output_stream = 0;
  g_source_stream = 0;
}

namespace {

void read_source_info(DWORD source) {
  BASS_CHANNELINFO info{};
  if (BASS_ChannelGetInfo(source, &info)) g_source_sample_rate = static_cast<float>(info.freq);
  g_info_stream = source;
  float bitrate = 0;
  g_open_bitrate = BASS_ChannelGetAttribute(source, BASS_ATTRIB_BITRATE, &bitrate) ? static_cast<int32_t>(bitrate) : 0;
}

// A fresh processor of `algorithm` making the played stream from `source`.
DWORD make_played_stream(int algorithm, DWORD source, bool with_tempo) {
  set_tempo_algorithm(algorithm);
  destroy_tempo_processor();
  TempoProcessor* processor = get_tempo_processor();
  if (!processor) return 0;
  if (with_tempo) processor->set_tempo(g_tempo_percent);
  processor->set_pitch(g_pitch_semitones);
  return processor->create_stream(source, g_source_sample_rate);
}

// The played stream owns its source when the processor is SoundTouch.
void take_played_stream(DWORD stream) {
  g_output_stream = stream;
  if (g_tempo_processor && g_tempo_processor->algorithm() == 0) g_source_stream = 0;
}

void apply_rate(bool allowed) {
  if (allowed && g_rate_factor != 1.0f)
    BASS_ChannelSetAttribute(g_output_stream, BASS_ATTRIB_FREQ, g_rate_factor * g_source_sample_rate);
}

void CALLBACK end_sync_proc(HSYNC, DWORD, DWORD, void*) { on_end_sync(); }
void CALLBACK meta_sync_proc(HSYNC, DWORD, DWORD, void*) { on_meta_sync(); }

void show_missing_video_engine(const std::wstring& path) {
  std::wstring text = std::wstring(tr("Cannot play video file:")) + L"\n" + file_name_of(path) + L"\n\n";
  text += tr("Sorvelin needs libmpv to play video files.");
  text += L"\n\n";
  text += tr("Download libmpv (libmpv-2.dll) from:");
  text += L"\nhttps://mpv.io/installation/\n\n";
  text += tr("Then place libmpv-2.dll (or mpv-2.dll) in the lib folder of Sorvelin.");
  error_box(text, tr("Sorvelin needs libmpv to play video files."), MB_ICONINFORMATION);
}

// What the track change says: the stream's song, else artist and title from the tags
// (ID3v1 filling what they lack), else the file name.
void announce_entry(const std::wstring& entry) {
  if (!g_speak_track_change || (!g_source_stream && !g_output_stream)) return;
  const uint32_t channel = tag_channel();
  std::string text = get_stream_now_playing(channel);
  if (text.empty()) {
    std::string title = get_tag(channel, "TITLE");
    std::string artist = get_tag(channel, "ARTIST");
    const auto* id3v1 = reinterpret_cast<const uint8_t*>(BASS_ChannelGetTags(channel, BASS_TAG_ID3));
    if (title.empty()) title = id3v1_field(id3v1, 3, 30);
    if (artist.empty()) artist = id3v1_field(id3v1, 33, 30);
    if (!title.empty()) text = artist.empty() ? title : artist + " - " + title;
  }
  if (!text.empty()) {
    speak_text(text, true);
    return;
  }
  std::wstring name = entry;
  const size_t backslash = entry.find_last_of(L'\\');
  const size_t slash = entry.find_last_of(L'/');
  if (backslash != std::wstring::npos) name = entry.substr(backslash + 1);
  else if (slash != std::wstring::npos) name = entry.substr(slash + 1);
  speak_wide(name, true);
}

void finish_open(const std::wstring& entry) {
  g_opening = false;
  g_opened_entry = entry;
  refresh_window_title();
  refresh_status_bar();
}

// The entry before was let go and nothing took its place: the title says so at once,
// before any box about the failure.
void open_failed() {
  g_opening = false;
  g_opened_entry.clear();
  refresh_window_title();
}

}  // namespace

bool is_url(const wchar_t* text) {
  if (!text) return false;
  const std::wstring t = text;
  return starts_with_ignoring_case(t, L"http://") || starts_with_ignoring_case(t, L"https://") ||
         starts_with_ignoring_case(t, L"ftp://");
}

bool is_video_extension(const std::wstring& path) { return has_extension(path, kVideoExtensions); }

namespace {

// The video engine takes the entry: the audio engine lets go of everything first, so
// no stale handle of the previous entry is left behind.
bool open_video(const std::wstring& what, bool is_address) {
  g_opening = true;
  release_audio_entry(true);
  g_info_stream = 0;
  destroy_tempo_processor();
  g_chapters.clear();
  if (!video_active() && !video_create(g_video_host)) {
    say_failure("Failed to initialize video engine");
    open_failed();
    return false;
  }
  show_video_window();
  if (!(is_address ? video_load_url(what) : video_load(what))) {
    say_failure(is_address ? "Failed to load video URL" : "Failed to load video");
    open_failed();
    return false;
  }
  // The player keeps a pause from the video before; an opened entry plays.
  video_resume();
  video_set_volume(g_volume.load(std::memory_order_relaxed));
  video_set_mute(g_muted.load(std::memory_order_relaxed));
  g_engine_mode = ENGINE_VIDEO;
  g_video_shown = true;
  g_is_live = false;
  finish_open(what);
  return true;
}

// Watch and playlist pages of the video service, and its short links; also those of
// the web host the settings name for it.
bool is_video_service_page(const std::wstring& url) {
  const std::wstring& web = service_base(OnlineService::youtube_web);
  for (const wchar_t* page : {L"/watch?", L"/playlist?"})
    if (starts_with_ignoring_case(url, win32::fold_case(web + page).c_str())) return true;
  return url.find(L"youtube.com/watch") != std::wstring::npos ||
         url.find(L"youtube.com/playlist") != std::wstring::npos || url.find(L"youtu.be/") != std::wstring::npos;
}

}  // namespace

bool open_video_file(const std::wstring& path) { return open_video(path, false); }
bool open_video_url(const std::wstring& url) { return open_video(url, true); }

bool open_media_file(const std::wstring& path) {
  g_chapters.clear();  // whatever the entry turns out to be
  if (is_url(path.c_str())) return open_media_url(path, false);
  // A FIFO or a device is nothing to play, whatever its name: the audio library refuses
  // it without reading, with the text of a file it cannot open.
  if (win32::is_special_file(path)) return open_audio_file(path);
  if (is_video_file(path)) return open_video_file(path);
  if (is_video_extension(path)) {  // the video engine could not be loaded
    show_missing_video_engine(path);
    return false;
  }
  return open_audio_file(path);
}

bool open_audio_file(const std::wstring& path) {
  if (g_engine_mode == ENGINE_VIDEO) stop_video_entry();
  g_opening = true;
  g_is_live = false;
  release_audio_entry(false);

  DWORD source = 0;
  if (has_extension(path, kMidiExtensions) && g_midi_sinc_interp) {
    source = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0,
                                        BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE | BASS_MIDI_SINCINTER, 0);
    if (source && g_midi_soundfont) {
      BASS_MIDI_FONT font{g_midi_soundfont, -1, 0};
      BASS_MIDI_StreamSetFonts(source, &font, 1);
    }
  } else {
    source = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  }
  if (!source) {
    const int code = BASS_ErrorGetCode();
    open_failed();
    if (g_playlist.size() < 2)
      error_box(std::wstring(tr("Cannot play file:")) + L"\n" + file_name_of(path) + L"\n\n" + tr(file_error_text(code)),
                tr(file_error_text(code)));
    return false;
  }
  g_source_stream = source;
  read_source_info(source);

  DWORD stream = make_played_stream(g_tempo_algorithm_setting, source, true);
  if (!stream && g_tempo_algorithm_setting != 0) stream = make_played_stream(0, source, true);
  if (!stream) {
    BASS_StreamFree(source);
    g_source_stream = 0;
    open_failed();
    if (g_playlist.size() < 2) error_box(tr("Failed to create tempo stream."));
    return false;
  }
  take_played_stream(stream);
  apply_rate(true);
  apply_effects();
  g_end_sync = BASS_ChannelSetSync(g_output_stream, BASS_SYNC_END, 0, end_sync_proc, nullptr);
  const double resume = get_resume_position(path);
  if (resume > 0) g_tempo_processor->seek_seconds(resume);
  BASS_ChannelPlay(g_output_stream, FALSE);
  if (const uint32_t channel = tag_channel()) {
    read_vorbis_chapters(channel);
    if (g_chapters.empty()) read_id3_chapters(channel);
  }
  g_engine_mode = ENGINE_AUDIO;
  // Back from a video: the small audio window again, where it was.
  hide_video_window();
  finish_open(path);
  return true;
}

bool open_media_url(const std::wstring& url, bool quiet) {
  if (!starts_with_ignoring_case(url, L"http://") && !starts_with_ignoring_case(url, L"https://")) {
    error_box(tr("Only http:// and https:// URLs are supported."), tr("Only http:// and https:// URLs are supported."),
              MB_ICONWARNING);
    return false;
  }
  // The page first: an ordinary stream never loads the video library.
  if (is_video_service_page(url) && video_engine_available()) return open_video_url(url);
  if (g_engine_mode == ENGINE_VIDEO) stop_video_entry();
  g_opening = true;
  g_chapters.clear();
  release_audio_entry(true);

  const std::string utf8 = wide_to_utf8(url);
  const DWORD flags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_STATUS;
  // The other ways only help a stream the first one could not read: a server that gave
  // no answer in time would hold the UI thread as long again at each.
  DWORD source = 0;
  const auto another_way = [&source] { return !source && BASS_ErrorGetCode() != BASS_ERROR_TIMEOUT; };
  source = BASS_AAC_StreamCreateURL(utf8.c_str(), 0, flags, nullptr, nullptr);
  if (another_way()) source = BASS_StreamCreateURL(utf8.c_str(), 0, flags, nullptr, nullptr);
  if (another_way()) source = BASS_AAC_StreamCreateURL(utf8.c_str(), 0, flags | BASS_STREAM_BLOCK, nullptr, nullptr);
  if (another_way()) source = BASS_StreamCreateURL(utf8.c_str(), 0, flags | BASS_STREAM_BLOCK, nullptr, nullptr);
  if (!source) {
    const int code = BASS_ErrorGetCode();
    open_failed();
    // Given up for a close signal: the program ends, no box may hold it.
    if (!quiet && !win32::ui_wait_interrupted()) {
      const std::wstring shown = url.size() > 100 ? url.substr(0, 100) + L"..." : url;
      error_box(std::wstring(tr("Cannot play URL:")) + L"\n" + shown + L"\n\n" + tr("Error: ") + tr(url_error_text(code)) +
                    L" (" + tr("code ") + std::to_wstring(code) + L")",
                tr(url_error_text(code)));
    }
    return false;
  }
  g_source_stream = source;
  read_source_info(source);
  g_meta_sync = BASS_ChannelSetSync(source, BASS_SYNC_META, 0, meta_sync_proc, nullptr);
  const QWORD length = BASS_ChannelGetLength(source, BASS_POS_BYTE);
  g_is_live = length == 0 || length == static_cast<QWORD>(-1);

  // Internet streams always play through SoundTouch.
  set_tempo_algorithm(0);
  destroy_tempo_processor();
  TempoProcessor* processor = get_tempo_processor();
  if (!processor) {
    BASS_StreamFree(source);
    g_source_stream = 0;
    open_failed();
    if (!quiet) error_box(tr("Failed to create tempo processor."));
    return false;
  }
  if (!g_is_live) processor->set_tempo(g_tempo_percent);
  processor->set_pitch(g_pitch_semitones);
  const DWORD stream = processor->create_stream(source, g_source_sample_rate);
  if (!stream) {
    BASS_StreamFree(source);
    g_source_stream = 0;
    open_failed();
    if (!quiet) error_box(tr("Failed to create tempo stream for URL."));
    return false;
  }
  take_played_stream(stream);
  apply_rate(!g_is_live);
  BASS_ChannelSetAttribute(g_output_stream, BASS_ATTRIB_BUFFER, 1.0f);
  apply_effects();
  g_end_sync = BASS_ChannelSetSync(g_output_stream, BASS_SYNC_END, 0, end_sync_proc, nullptr);
  BASS_ChannelPlay(g_output_stream, FALSE);
  g_engine_mode = ENGINE_AUDIO;
  finish_open(url);
  // Only later titles reach the metadata sync: the first one is kept here.
  keep_stream_title_of_open();
  return true;
}

void play_index(int index, bool play) {
  if (g_play_busy || index < 0 || index >= static_cast<int>(g_playlist.size())) return;
  g_play_busy = true;
  save_left_entry_position();
  bool opened = false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    g_current_index = index;
    if (open_media_file(g_playlist[static_cast<size_t>(index)])) {
      opened = true;
      break;
    }
    if (g_playlist.size() < 2 || index + 1 >= static_cast<int>(g_playlist.size())) break;
    ++index;
  }
  if (!opened) {
    g_play_busy = false;
    return;
  }
  add_recent_file(g_playlist[static_cast<size_t>(index)]);
  if (!play && g_output_stream) BASS_ChannelPause(g_output_stream);
  notify_playlist_dialog();
  announce_entry(g_playlist[static_cast<size_t>(index)]);
  g_play_busy = false;
}

void save_left_entry_position() {
  if (!g_output_stream || g_current_index < 0 || g_current_index >= static_cast<int>(g_playlist.size())) return;
  const std::wstring& entry = g_playlist[static_cast<size_t>(g_current_index)];
  // Only when the loaded stream is that entry: a file opened beside the play list (a
  // downloaded video's sound) never leaves its position under the entry's name.
  if (entry == g_opened_entry) save_resume_position(entry);
}

void on_end_sync() {
  const bool advance = g_auto_advance.load(std::memory_order_relaxed);
  const LPARAM load_paused = (!advance && g_repeat_mode.load(std::memory_order_relaxed) == 0) ? 1 : 0;
  PostMessageW(g_main_window.load(std::memory_order_relaxed), WM_COMMAND, IDM_NEXT, load_paused);
}

void on_meta_sync() { PostMessageW(g_main_window.load(std::memory_order_relaxed), WM_STREAM_META_CHANGED, 0, 0); }
