// An episode as the Podcasts dialog's episodes list shows it: its title, the day of an
// RFC 822 date in parentheses, and the start of its description as plain text.
#pragma once

#include "podcasts/feed_reader.h"

#include <string>

// " (05 Mar 2024)" from "Tue, 05 Mar 2024 10:00:00 GMT": the 11 characters from two
// after the first comma, when at least 13 follow it; otherwise empty.
std::wstring episode_date_part(const std::wstring& pub_date);

// The description without tags and the six common references, leading white space
// removed, cut to 147 characters and "..." when longer than 150.
std::wstring episode_summary(const std::wstring& description);

std::wstring episode_list_line(const PodcastEpisode& episode);
