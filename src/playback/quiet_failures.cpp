// Failure boxes of opens and recordings, kept back while nobody may be there to answer.
#include "playback/quiet_failures.h"

#include "core/main_window_handles.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"

namespace {

// Count of nested live QuietFailures; boxes show only while it is 0.
int g_quiet_depth = 0;
std::wstring g_quiet_reason;
std::vector<std::wstring> g_quiet_texts;

}  // namespace

QuietFailures::QuietFailures() {
  // Only the outermost guard clears what was kept; a nested one shares and adds to the outer one's
  // record.
  if (g_quiet_depth++ > 0) return;
  g_quiet_reason.clear();
  g_quiet_texts.clear();
}

QuietFailures::~QuietFailures() { --g_quiet_depth; }

const std::wstring& QuietFailures::reason() const { return g_quiet_reason; }

const std::vector<std::wstring>& QuietFailures::texts() const { return g_quiet_texts; }

void tell_failure(const std::wstring& text, const std::wstring& reason, UINT icon) {
  if (g_quiet_depth == 0) {
    MessageBoxW(message_owner_window(), text.c_str(), g_app_title, icon);
    return;
  }
  // The first non-empty reason wins; an empty notice reason leaves the slot for a later failure.
  if (g_quiet_reason.empty()) g_quiet_reason = reason;
  g_quiet_texts.push_back(text);
}

bool keep_quiet_failure(const std::wstring& reason) {
  if (g_quiet_depth == 0) return false;
  if (g_quiet_reason.empty()) g_quiet_reason = reason;
  // The reason also stands as the kept text.
  g_quiet_texts.push_back(reason);
  return true;
}
