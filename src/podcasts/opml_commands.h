// The Import OPML and Export OPML commands of the Podcasts dialog: the file dialog, the
// work and what is said about it. UI thread; they block it until done.
#pragma once

#include "platform/win32/win32_types.h"
#include "podcasts/opml.h"

#include <string>
#include <vector>

struct OpmlImportCounts {
  int imported = 0;
  int skipped = 0;  // already subscribed, or the database refused it
};

// Subscribes to each entry in turn. A nameless entry's name is learned from its feed's
// channel title (the episodes are not kept; a failed fetch is not reported), else it is
// the translated "Unknown Podcast".
OpmlImportCounts import_opml_entries(const std::vector<OpmlEntry>& entries);

// "Imported %d feeds", with ", %d skipped" when any were, translated.
std::wstring opml_import_announcement(const OpmlImportCounts& counts);

// Reads the file and subscribes to its feeds, saying "No feeds found in file" or
// "Importing feeds" and then how it went. True when there were feeds to import.
bool import_opml_file(const std::wstring& path);

// Writes the subscriptions to the file and says how it went ("No subscriptions to
// export", "Failed to create file", "Exported %d subscriptions").
void export_opml_file(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions);

// The buttons: the Open or Save dialog owned by `owner`, then the above (the export of
// g_podcast_subscriptions). After an import `after_import` (may be null) reloads the
// subscriptions list. Cancelling a dialog does nothing.
void opml_import_command(HWND owner, void (*after_import)());
void opml_export_command(HWND owner);
