/*
 * Runs the OPML import and export commands: a file dialog picks the path, the OPML reader and
 * writer do the file work, the database takes the new subscriptions, and the outcome is spoken.
 * Import reads the file, learns missing names by fetching feeds, then inserts everything inside
 * one transaction. Export writes g_podcast_subscriptions as they stand in memory. Both commands
 * check first that they run on the UI thread.
 */
#include "podcasts/opml_commands.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32_commdlg.h"
#include "podcasts/feed_reader.h"
#include "podcasts/podcast_state.h"
#include "platform/win32/win32_owner_checks.h"

#include <cwchar>

namespace {

// Paths from the file dialogs: room for any path the system takes.
const DWORD kPathBuffer = 4096;

// The format is filled with one or two ints; a format with one placeholder ignores the second.
// When swprintf fails, for instance because the text would not fit in 256 characters, the raw
// format is returned instead.
std::wstring formatted(const wchar_t* format, int first, int second = 0) {
  wchar_t text[256];
  const int n = std::swprintf(text, 256, format, first, second);
  return n < 0 ? std::wstring(format) : std::wstring(text, static_cast<size_t>(n));
}

}  // namespace

OpmlImportCounts import_opml_entries(const std::vector<OpmlEntry>& entries) {
  // The names first: no feed is fetched while the database is held for writing.
  std::vector<std::wstring> names;
  names.reserve(entries.size());
  for (const OpmlEntry& entry : entries) {
    std::wstring name = entry.name;
    if (name.empty()) {
      std::vector<PodcastEpisode> ignored;
      fetch_feed(entry.feed_url, name, ignored, L"", L"", nullptr);
    }
    // names stays index-aligned with entries, so the insert loop below pairs them by position.
    names.push_back(name.empty() ? std::wstring(tr("Unknown Podcast")) : name);
  }
  // One transaction: one sync of the file for the whole import, not one per feed.
  OpmlImportCounts counts;
  // If no transaction could be begun, the inserts still run, each on its own.
  const bool in_transaction = db_transaction_begin();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (db_podcast_subscription_insert(names[i], entries[i].feed_url, L"") > 0) ++counts.imported;
    else ++counts.skipped;
  }
  // Example: 5 imported and 2 skipped with a failed commit become 0 imported and 7 skipped.
  if (in_transaction && !db_transaction_commit()) {
    // Rolled back: nothing of this import was kept.
    counts.skipped += counts.imported;
    counts.imported = 0;
  }
  return counts;
}

std::wstring opml_import_announcement(const OpmlImportCounts& counts) {
  if (counts.skipped > 0) return formatted(tr("Imported %d feeds, %d skipped"), counts.imported, counts.skipped);
  return formatted(tr("Imported %d feeds"), counts.imported);
}

bool import_opml_file(const std::wstring& path) {
  const std::vector<OpmlEntry> entries = parse_opml_file(path);
  if (entries.empty()) {
    speak_text(tr_utf8("No feeds found in file"));
    return false;
  }
  // Said before the import starts, since the import can take long when names have to be fetched.
  speak_text(tr_utf8("Importing feeds"));
  speak_wide(opml_import_announcement(import_opml_entries(entries)));
  return true;
}

void export_opml_file(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions) {
  if (!write_opml_file(path, subscriptions)) {
    speak_text(tr_utf8("Failed to create file"));
    return;
  }
  speak_wide(formatted(tr("Exported %d subscriptions"), static_cast<int>(subscriptions.size())));
}

void opml_import_command(HWND owner, void (*after_import)()) {
  SORVELIN_EXPECT_UI_THREAD();
  std::wstring file(kPathBuffer, L'\0');
  const std::wstring title = tr("Import OPML");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"OPML Files (*.opml;*.xml)\0*.opml;*.xml\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathBuffer;
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&ofn)) return;
  // Building a wstring from c_str() stops at the first NUL, trimming the 4096-character buffer
  // down to the chosen path.
  if (import_opml_file(file.c_str()) && after_import) after_import();
}

void opml_export_command(HWND owner) {
  SORVELIN_EXPECT_UI_THREAD();
  if (g_podcast_subscriptions.empty()) {
    speak_text(tr_utf8("No subscriptions to export"));
    return;
  }
  std::wstring file(kPathBuffer, L'\0');
  const std::wstring initial = L"podcasts.opml";
  // No terminator is copied; the zero-filled buffer already ends the name.
  std::wmemcpy(file.data(), initial.c_str(), initial.size());
  const std::wstring title = tr("Export OPML");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"OPML Files (*.opml)\0*.opml\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathBuffer;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = L"opml";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&ofn)) return;
  export_opml_file(file.c_str(), g_podcast_subscriptions);
}
