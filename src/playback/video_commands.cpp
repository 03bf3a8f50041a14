/*
 * Sends the transport's and Video menu's actions to the libmpv player in g_mpv through the
 * g_mpv_api table, and each returns at once when g_mpv is null. Commands go out as null-ended word
 * arrays, and settings as flag, double or string properties. Track details are read back as
 * strings or integers, and the result is spoken.
 */
#include "playback/video_commands.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "playback/libmpv_loader.h"
#include "playback/video_engine.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>

// Position in the two aspect arrays; 0 is Auto, so the first cycle picks 4:3.
int g_aspect_index = 0;

namespace {

// Read at one index with kAspectNames: the value goes to video-aspect-override and the name is
// spoken, so kAspectCount must match both arrays.
const char* const kAspectValues[] = {"-1", "4:3", "16:9", "16:10", "2.35:1"};
const wchar_t* const kAspectNames[] = {L"Auto", L"4:3", L"16:9", L"16:10", L"2.35:1"};
constexpr int kAspectCount = 5;

// Takes at most seven words, so that the array's remaining null slots end the list the player
// reads; the command's result is not read.
void command(std::initializer_list<const char*> words) {
  const char* args[8] = {};
  size_t i = 0;
  for (const char* w : words) args[i++] = w;
  g_mpv_api.command(g_mpv, args);
}

void set_flag(const char* name, bool on) {
  int value = on ? 1 : 0;
  g_mpv_api.set_property(g_mpv, name, MPV_FORMAT_FLAG, &value);
}

// One decimal, always with a point, whatever the locale.
std::string seconds_text(double seconds) {
  char text[64];
  // One decimal and no locale: 90 gives "90.0", and 12.34 gives "12.3".
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  return std::string(text, result.ptr);
}

void seek(double seconds, const char* how) {
  if (!g_mpv) return;
  const std::string text = seconds_text(seconds);
  command({"seek", text.c_str(), how});
}

// A string property, or empty when the player has none.
std::string read_property(const char* name) {
  // Null means the player has no such property; the player's own copy is freed once it has been
  // copied.
  char* value = g_mpv_api.get_property_string(g_mpv, name);
  if (!value) return {};
  std::string text = value;
  g_mpv_api.free(value);
  return text;
}

// "<prefix><title>", else "<prefix><language>" of the current track of `kind`; false
// when it has neither.
bool announce_track(const std::string& kind, const char* prefix) {
  std::string name = read_property(("current-tracks/" + kind + "/title").c_str());
  if (name.empty()) name = read_property(("current-tracks/" + kind + "/lang").c_str());
  if (name.empty()) return false;
  speak_wide(std::wstring(tr(prefix)) + utf8_to_wide(name), true);
  return true;
}

bool read_int(const std::string& name, int64_t& value) {
  return g_mpv_api.get_property(g_mpv, name.c_str(), MPV_FORMAT_INT64, &value) == 0;
}

}  // namespace

void video_pause() {
  if (g_mpv) set_flag("pause", true);
}

void video_resume() {
  if (g_mpv) set_flag("pause", false);
}

void video_toggle_pause() {
  // Flips the state the event thread last mirrored instead of asking the player.
  if (g_mpv) set_flag("pause", !g_video_paused.load());
}

void video_seek_relative(double seconds) { seek(seconds, "relative"); }
void video_seek_absolute(double seconds) { seek(seconds, "absolute"); }

void video_set_mute(bool muted) {
  if (g_mpv) set_flag("mute", muted);
}

void video_set_volume(float volume) {
  if (!g_mpv) return;
  // 1.0 gives 100 percent and 4.0 gives 400, the volume-max the engine sets when it makes the
  // player.
  double percent = static_cast<double>(volume) * 100.0;
  g_mpv_api.set_property(g_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void video_cycle_audio() {
  if (!g_mpv) return;
  command({"cycle", "audio"});
  announce_track("audio", "Audio: ");
}

void video_cycle_subtitles() {
  if (!g_mpv) return;
  command({"cycle", "sub"});
  // When the new track has no title and no language, this counts as subtitles off.
  if (!announce_track("sub", "Subtitle: ")) speak_text(tr_utf8("Subtitles off"), true);
}

void video_select_subtitle(int n) {
  if (!g_mpv) return;
  if (n <= 0) {
    g_mpv_api.set_property_string(g_mpv, "sid", "no");
    speak_text(tr_utf8("Subtitles off"), true);
    return;
  }
  int64_t count = 0;
  if (!read_int("track-list/count", count)) return;
  int seen = 0;
  for (int64_t i = 0; i < count; ++i) {
    const std::string type = read_property(("track-list/" + std::to_string(i) + "/type").c_str());
    // seen counts only subtitle entries. For n = 2 the second "sub" entry is chosen, whatever its
    // place among the audio and video entries, and its id, not its list index, goes to "sid". An n
    // past the last subtitle changes nothing and says nothing.
    if (type != "sub" || ++seen < n) continue;
    int64_t id = 0;
    if (read_int("track-list/" + std::to_string(i) + "/id", id))
      g_mpv_api.set_property_string(g_mpv, "sid", std::to_string(id).c_str());
    return;
  }
}

bool video_add_subtitle(const std::wstring& path) {
  if (!g_mpv) return false;
  const std::string utf8 = wide_to_utf8(path);
  const char* args[] = {"sub-add", utf8.c_str(), nullptr};
  const bool added = g_mpv_api.command(g_mpv, args) == 0;
  speak_text(tr_utf8(added ? "Subtitle loaded" : "Failed to load subtitle"), true);
  return added;
}

void video_cycle_aspect() {
  if (!g_mpv) return;
  // From 4 (2.35:1) the next cycle wraps to 0, Auto.
  g_aspect_index = (g_aspect_index + 1) % kAspectCount;
  g_mpv_api.set_property_string(g_mpv, "video-aspect-override", kAspectValues[g_aspect_index]);
  speak_wide(std::wstring(tr("Aspect: ")) + kAspectNames[g_aspect_index], true);
}

void video_screenshot() {
  if (!g_mpv) return;
  const char* args[] = {"screenshot", nullptr};
  // The player says when it could not take one (no picture, a folder it cannot write).
  const bool saved = g_mpv_api.command(g_mpv, args) == 0;
  speak_text(tr_utf8(saved ? "Screenshot saved" : "Screenshot failed"), true);
}
