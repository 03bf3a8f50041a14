// Resume positions: only for files at least RememberPosMinutes long, and always the
// position of the stream that is loaded now.
#include "playback/resume_positions.h"

#include "audio/tempo_processor.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "data/database.h"

namespace {

// The loaded stream's length when it is long enough to remember, else 0.
double remembered_length() {
  if (g_remember_pos_minutes == 0 || !g_output_stream) return 0;
  const TempoProcessor* processor = g_tempo_processor;
  if (!processor || !processor->is_active()) return 0;
  const double length = processor->length_seconds();
  return length >= g_remember_pos_minutes * 60.0 ? length : 0;
}

}  // namespace

double get_resume_position(const std::wstring& path) {
  const double length = remembered_length();
  if (length <= 0) return 0;
  const double position = db_file_position_get(path);
  return position > 0 && position < length ? position : 0;
}

void save_resume_position(const std::wstring& path) {
  if (remembered_length() <= 0) return;
  db_file_position_save(path, g_tempo_processor->position_seconds());
}
