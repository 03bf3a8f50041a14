#include "playback/recording.h"

#include "core/app_messages.h"
#include "core/display_refresh.h"
#include "core/file_errors.h"
#include "core/file_names.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "platform/audiolib/bassenc.h"
#include "platform/win32/win32.h"
#include "playback/quiet_failures.h"

#include <cstdint>
#include <cwchar>
#include <string>

struct RecordingPlaceholder {
  const wchar_t* placeholder;
  const wchar_t* code;
};

// Replaced in this order: "{minute}" before "{min}".
const RecordingPlaceholder g_recording_placeholders[] = {
    {L"{année}", L"%Y"},  {L"{annee}", L"%Y"}, {L"{mois}", L"%m"},    {L"{jour}", L"%d"},  {L"{heure}", L"%H"},
    {L"{minute}", L"%M"}, {L"{seconde}", L"%S"}, {L"{year}", L"%Y"}, {L"{month}", L"%m"}, {L"{day}", L"%d"},
    {L"{hour}", L"%H"},   {L"{min}", L"%M"},   {L"{second}", L"%S"}, {L"{sec}", L"%S"},
};

namespace {

const wchar_t kDefaultTemplate[] = L"%Y-%m-%d_%H-%M-%S";

std::function<std::tm()> g_clock;

// The stream being recorded and the sync that tells when it is freed.
DWORD g_recorded_stream = 0;
HSYNC g_free_sync = 0;
std::wstring g_recording_file;

std::tm clock_now() {
  if (g_clock) return g_clock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

const wchar_t* extension_of(int format) {
  switch (format) {
    case 1: return L".mp3";
    case 2: return L".ogg";
    case 3: return L".flac";
    default: return L".wav";
  }
}

// The date form of `pattern` in at most 255 characters; empty when it does not fit.
std::wstring formatted(const std::wstring& pattern, const std::tm& at) {
  wchar_t text[256] = {};
  if (pattern.empty() || std::wcsftime(text, 256, pattern.c_str(), &at) == 0) return {};
  return text;
}

// A template that gives nothing, or too much, falls back to the default one. The
// name is one file of the recording folder: a '/' would name a folder, a leading dot
// hide it, a line break or other control character garble it, and a name the file
// system cannot take would leave nothing recorded.
std::wstring file_name_with(const wchar_t* extension) {
  const std::tm at = clock_now();
  const auto fitted = [&](std::wstring name) {
    for (wchar_t& c : name)
      if (c == L'/') c = L'-';
    return fit_file_name(sanitize_file_name(name), extension);
  };
  std::wstring name = fitted(formatted(expand_template_placeholders(g_recording_template), at));
  if (name.empty()) name = fitted(formatted(kDefaultTemplate, at));
  return name + extension;
}

std::wstring recording_folder() {
  if (!g_recording_path.empty()) return g_recording_path;
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK && folder[0])
    return folder;
  if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK && folder[0])
    return folder;
  wchar_t current[260] = {};
  GetCurrentDirectoryW(260, current);
  return current;
}

// A file started in the same second as an earlier one gets " (2)", " (3)" ... before its
// extension: a recording never replaces another.
std::wstring free_path(const std::wstring& folder, const std::wstring& name) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'/' && base.back() != L'\\') base += L'/';
  const std::wstring path = base + name;
  if (!PathFileExistsW(path.c_str())) return path;
  const size_t dot = name.rfind(L'.');
  const std::wstring stem = name.substr(0, dot);
  const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::wstring numbered = base + stem + L" (" + std::to_wstring(n) + L")" + extension;
    if (!PathFileExistsW(numbered.c_str())) return numbered;
  }
}

HENCODE start_encoder(int format, const std::wstring& path) {
  wchar_t options[64] = {};
  const DWORD flags = BASS_UNICODE;
  switch (format) {
    case 1:
      std::swprintf(options, 64, L"--preset cbr %d", g_recording_bitrate_kbps);
      return BASS_Encode_MP3_StartFile(g_output_stream, options, flags, path.c_str());
    case 2:
      std::swprintf(options, 64, L"--bitrate %d", g_recording_bitrate_kbps);
      return BASS_Encode_OGG_StartFile(g_output_stream, options, flags, path.c_str());
    case 3:
      return BASS_Encode_FLAC_StartFile(g_output_stream, nullptr, flags | BASS_ENCODE_FP_16BIT, path.c_str());
    default:
      return BASS_Encode_StartPCMFile(g_output_stream, flags, path.c_str());
  }
}

const char* fallback_text(int format) {
  switch (format) {
    case 1: return "MP3 encoding failed.\nFalling back to WAV format.";
    case 2: return "OGG encoding failed.\nFalling back to WAV format.";
    default: return "FLAC encoding failed.\nFalling back to WAV format.";
  }
}

// Runs on the thread that feeds the encoder, inside the library: it only posts.
void CALLBACK on_encoder_stopped_writing(HENCODE encoder, DWORD, void*) {
  const DWORD error = GetLastError();
  if (HWND main = g_main_window) PostMessageW(main, WM_RECORDING_WRITE_FAILED, encoder, static_cast<LPARAM>(error));
}

// Runs on the thread that frees the stream, inside the library: it only posts.
void CALLBACK on_recorded_stream_freed(HSYNC, DWORD, DWORD, void* user) {
  if (HWND main = g_main_window) PostMessageW(main, WM_RECORDED_STREAM_GONE, reinterpret_cast<uintptr_t>(user), 0);
}

void clear_recording() {
  if (g_free_sync && g_recorded_stream) BASS_ChannelRemoveSync(g_recorded_stream, g_free_sync);
  g_free_sync = 0;
  g_recorded_stream = 0;
  g_recording = false;
  g_encoder = 0;
  g_recording_file.clear();
}

void announce_stopped() {
  speak_text(tr_utf8("Recording stopped"), true);
  refresh_status_bar();
}

}  // namespace

std::wstring expand_template_placeholders(const std::wstring& file_template) {
  std::wstring text = file_template;
  for (const RecordingPlaceholder& row : g_recording_placeholders) {
    const std::wstring placeholder = row.placeholder;
    const std::wstring code = row.code;
    for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + code.size()))
      text.replace(at, placeholder.size(), code);
  }
  return text;
}

std::wstring make_recording_file_name() { return file_name_with(extension_of(g_recording_format)); }

void set_recording_clock(std::function<std::tm()> clock) { g_clock = std::move(clock); }

void toggle_recording() {
  if (g_recording) {
    if (g_encoder) BASS_Encode_Stop(g_encoder);
    clear_recording();
    announce_stopped();
    return;
  }
  if (!g_output_stream) {
    speak_text(tr_utf8("Nothing to record"), true);
    return;
  }
  const std::wstring folder = recording_folder();
  CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(g_output_stream, &info)) {
    speak_text(tr_utf8("Cannot get stream info"), true);
    return;
  }
  const int format = g_recording_format;
  std::wstring path = free_path(folder, make_recording_file_name());
  HENCODE encoder = start_encoder(format, path);
  if (!encoder && format >= 1 && format <= 3) {
    tell_failure(tr(fallback_text(format)), L"", MB_OK | MB_ICONWARNING);  // a notice: it records all the same
    path = free_path(folder, file_name_with(L".wav"));
    encoder = start_encoder(0, path);
  }
  if (!encoder) {
    wchar_t text[256] = {};
    std::swprintf(text, 256, tr("Failed to start recording (error %d)"), BASS_ErrorGetCode());
    tell_failure(text, text, MB_OK | MB_ICONERROR);
    return;
  }
  g_recording = true;
  g_encoder = encoder;
  g_recording_file = path;
  BASS_Encode_SetNotify(encoder, on_encoder_stopped_writing, nullptr);
  g_recorded_stream = g_output_stream;
  g_free_sync = BASS_ChannelSetSync(g_output_stream, BASS_SYNC_FREE, 0, on_recorded_stream_freed,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(encoder)));
  speak_text(tr_utf8("Recording started"), true);
  refresh_status_bar();
}

void stop_recording() {
  if (!g_recording || !g_encoder) return;
  toggle_recording();
}

void end_recording_after_write_failure(unsigned encoder, unsigned long error) {
  // A message left from a recording that ended meanwhile.
  if (!g_recording || encoder == 0 || encoder != g_encoder) return;
  const std::wstring file = g_recording_file;
  BASS_Encode_Stop(g_encoder);  // what was written stays readable
  clear_recording();
  announce_stopped();
  const std::wstring text = std::wstring(tr("The recording stopped: it could not be written to:")) + L"\n" + file +
                            L"\n" + file_error_reason(static_cast<DWORD>(error));
  MessageBoxW(message_owner_window(), text.c_str(), g_app_title, MB_OK | MB_ICONERROR);
}

void end_recording_with_its_stream(unsigned encoder) {
  // A message left from a recording that was stopped, or one before the running one.
  if (!g_recording || encoder == 0 || encoder != g_encoder) return;
  g_free_sync = 0;  // went with the stream
  g_recorded_stream = 0;
  clear_recording();
  announce_stopped();
}
