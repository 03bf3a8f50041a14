/*
 * Creates the main window's three-part status bar and refreshes it with the playback time, the
 * volume and a state line made of pieces joined by bars. update_status_bar reads the video engine
 * when that is the mode in use; otherwise it reads the output stream through the tempo processor
 * and the audio library. It calls keep_status_ticking first, even when it then returns early
 * without touching the texts.
 */
#include "app/status_bar.h"

#include "app/status_ticks.h"
#include "audio/tempo_processor.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/stream_titles.h"
#include "playback/video_engine.h"
#include "playback/video_state.h"

#include <cstdio>
#include <string>

namespace {

void append_state(std::wstring& state, const std::wstring& piece) {
  // Pieces are joined with a bar, with none before the first.
  if (!state.empty()) state += L" | ";
  state += piece;
}

std::wstring time_text(double position, double length) {
  return format_seconds(position) + L" / " + format_seconds(length);
}

std::wstring activity_text(DWORD activity) {
  switch (activity) {
    case BASS_ACTIVE_STOPPED: return tr("Stopped");
    case BASS_ACTIVE_PLAYING: return tr("Playing");
    case BASS_ACTIVE_PAUSED: return tr("Paused");
    default: return {};  // stalled: waiting for data
  }
}

std::wstring shown_bitrate(int kbps) {
  wchar_t text[48];
  float vbr = 0;
  // A VBR attribute above zero marks the rate as approximate; when the attribute cannot be read,
  // the plain rate is shown.
  if (g_info_stream && BASS_ChannelGetAttribute(g_info_stream, BASS_ATTRIB_VBR, &vbr) && vbr > 0)
    std::swprintf(text, 48, tr("~%d kbps VBR"), kbps);
  else
    std::swprintf(text, 48, tr("%d kbps"), kbps);
  return text;
}

}  // namespace

void create_status_bar(HWND main, HINSTANCE instance) {
  g_status_bar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 main, nullptr, instance, nullptr);
  if (!g_status_bar) return;
  // The parts end at 200 and 300 pixels; -1 runs the last part to the bar's right edge.
  const int edges[3] = {200, 300, -1};
  SendMessageW(g_status_bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
}

void update_status_bar() {
  keep_status_ticking(g_main_window);  // what was refreshed may start to move
  // While an open is under way, the bar keeps its last texts.
  if (!g_status_bar || g_opening || g_play_busy) return;
  // Shown whenever no length is known.
  std::wstring time = L"--:-- / --:--";
  std::wstring state;
  if (g_engine_mode == ENGINE_VIDEO) {
    const double duration = video_duration();
    if (duration > 0) time = time_text(video_position(), duration);
    state = video_is_playing() ? tr("Playing") : video_is_paused() ? tr("Paused") : tr("Stopped");
    if (g_video_shown) append_state(state, tr("Video"));
  } else if (g_output_stream) {
    const TempoProcessor* processor = get_tempo_processor();
    // The audio time comes only from an active tempo processor; without one the placeholder stays.
    if (processor && processor->is_active()) {
      const double length = processor->length_seconds();
      if (length > 0) time = time_text(processor->position_seconds(), length);
    }
    state = activity_text(BASS_ChannelIsActive(g_output_stream));
    const int kbps = current_bitrate_kbps();
    if (kbps > 0) append_state(state, shown_bitrate(kbps));
    if (g_recording) append_state(state, tr("REC"));
  }
  wchar_t volume[64];
  // The volume level times 100, rounded: 0.256 shows 26%, and 0.254 shows 25%.
  std::swprintf(volume, 64, L"%ls: %d%%", tr("Vol"),
                static_cast<int>(g_volume.load(std::memory_order_relaxed) * 100 + 0.5f));
  SendMessageW(g_status_bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(time.c_str()));
  SendMessageW(g_status_bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(volume));
  SendMessageW(g_status_bar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(state.c_str()));
}
