// Stream playlists fetched from the network (PLS and M3U bodies), and following them
// to the streams they name. Bodies are UTF-8; URLs and titles come back wide.
#pragma once

#include <string>
#include <vector>

// One stream a station offers, with the label the chooser shows for it.
struct StreamCandidate {
  std::wstring url;
  std::wstring label;
};

// True when the path (the text before any '?', ASCII case ignored) ends in ".m3u",
// ".m3u8" or ".pls" after at least one other character.
bool is_playlist_url(const std::wstring& url);

// The first stream of a body: a PLS body's File1, else the first line that begins
// with "http". Empty when there is none.
std::wstring playlist_first_url(const std::string& body);

// Every entry: a PLS body's File1..File20 with their titles ("Stream n" without one),
// else each "http" line of an M3U body titled by the #EXTINF line before it.
std::vector<StreamCandidate> parse_playlist_entries(const std::string& body);

// The first stream of a playlist URL, following playlists that name playlists for at
// most three fetches in all (the third answer's URL is returned even when it is one).
// Empty when a fetch or a body gives nothing.
std::wstring resolve_playlist_url(const std::wstring& url);

// Every distinct stream of a playlist URL; a playlist whose only entry is another
// playlist is replaced by that one's entries (one level). Entries that are still
// playlists, and repeated URLs, are left out.
std::vector<StreamCandidate> fetch_playlist_entries(const std::wstring& url);
