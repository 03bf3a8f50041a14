// Where downloaded episodes go: file names made from episode titles and audio URLs, and
// the download requests the Podcasts dialog's Download commands build from its list.
#pragma once

#include "core/file_names.h"
#include "podcasts/feed_reader.h"

#include <string>
#include <vector>

struct DownloadRequest {
  std::wstring dest_path;  // the file to write
  std::wstring url;        // the episode's audio URL
};

// The extension of the file a URL names, with its dot: one to five ASCII letters and
// digits after the last dot of the path's last segment (query and fragment left out);
// anything else is ".mp3".
std::wstring url_extension(const std::wstring& url);

// The suffix of the temporary file a download is written to beside its destination.
extern const wchar_t kPartialSuffix[];

struct DownloadPlan {
  std::vector<DownloadRequest> requests;
  int skipped = 0;  // their file exists already
};

// Requests for the episodes in order, in `folder` (a trailing separator is added when
// missing) or, when `feed_name` is not empty after sanitising, in a folder of that name
// within it, which is created. Episodes whose file exists are skipped; a name given to
// an earlier episode of the same call gets " (2)", " (3)" ... before its extension.
DownloadPlan plan_episode_downloads(const std::wstring& folder, const std::wstring& feed_name,
                                    const std::vector<const PodcastEpisode*>& episodes);
