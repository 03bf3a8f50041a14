// OPML files, the form podcast programs exchange their subscriptions in: reading every
// outline that carries a feed URL, and writing the subscriptions as OPML 2.0.
#pragma once

#include "data/db_records.h"

#include <string>
#include <vector>

struct OpmlEntry {
  std::wstring name;      // may be empty
  std::wstring feed_url;  // never empty
};

// Every outline with an xmlUrl (or xmlurl) attribute, in file order, named by its text
// (or title) attribute; references in the values are decoded. Folders of outlines are
// read through; outlines without a feed are left out.
std::vector<OpmlEntry> read_opml_text(const std::wstring& text);

// The same of a file: empty when it cannot be read, is empty or is larger than 10 MiB.
// The bytes are read as UTF-8 up to a NUL.
std::vector<OpmlEntry> parse_opml_file(const std::wstring& path);

// The file's bytes: a UTF-8 byte order mark, the OPML 2.0 lines (line feeds only) and
// one outline per subscription in the given order, its name and URL escaped.
std::string opml_export_bytes(const std::vector<PodcastSubscription>& subscriptions);

// Writes those bytes to `path`, replacing it only once they are all written; false
// when the file could not be made or written (nothing is left behind then).
bool write_opml_file(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions);
