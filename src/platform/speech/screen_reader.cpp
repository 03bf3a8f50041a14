#include "platform/speech/screen_reader.h"

#include "platform/speech/speech_log.h"

#include <libspeechd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_connection_lock;
SPDConnection* g_connection = nullptr;
bool g_connection_tried = false;
std::string g_client_name;

// Opened once, on first use; a missing server answers at once and is not asked again.
SPDConnection* connection() {
  if (!g_connection_tried) {
    g_connection_tried = true;
    char* error = nullptr;
    const char* client = g_client_name.empty() ? program_invocation_short_name : g_client_name.c_str();
    g_connection = spd_open2(client, "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    std::free(error);
  }
  return g_connection;
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool screen_reader_say(const std::string& utf8_text, bool interrupt) {
  speech_log_say(utf8_text, interrupt);
  std::lock_guard<std::mutex> hold(g_connection_lock);
  SPDConnection* spd = connection();
  if (!spd) return false;
  if (interrupt) spd_cancel(spd);
  // SPD_TEXT queues behind what is being said, as a screen reader's own speech does.
  return spd_say(spd, SPD_TEXT, utf8_text.c_str()) >= 0;
}

bool screen_reader_say(const wchar_t* text, bool interrupt) {
  std::string utf8;
  for (const wchar_t* p = text ? text : L""; *p; ++p) append_utf8(utf8, static_cast<char32_t>(*p));
  return screen_reader_say(utf8, interrupt);
}

void screen_reader_set_client_name(const std::string& name) {
  std::lock_guard<std::mutex> hold(g_connection_lock);
  g_client_name = name;
}

bool screen_reader_stop() {
  speech_log_stop();
  std::lock_guard<std::mutex> hold(g_connection_lock);
  SPDConnection* spd = connection();
  return spd && spd_cancel(spd) == 0;
}
