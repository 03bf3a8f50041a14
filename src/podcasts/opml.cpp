/*
 * Reads and writes OPML subscription lists. Reading goes from file bytes to wide text, then walks
 * each outline tag and keeps those that carry a feed URL. Writing builds the whole document in
 * memory from the subscriptions and hands it to the whole-file writer. escaped serves only the
 * writing side.
 */
#include "podcasts/opml.h"

#include "core/text_utils.h"
#include "platform/win32/win32_files.h"
#include "podcasts/feed_markup.h"

#include <cstdio>

namespace {

// 10 << 20 is 10,485,760 bytes, the 10 MiB ceiling that parse_opml_file checks.
const long kLargestOpml = 10L << 20;

// Attribute text: the five characters XML escapes; an apostrophe stays in a URL, as
// URLs are written with double quotes around them.
std::string escaped(const std::wstring& text, bool apostrophe) {
  std::string out;
  // Escaping runs over the UTF-8 bytes. No byte of a multi-byte UTF-8 sequence equals one of these
  // ASCII characters, so such sequences pass through untouched.
  for (const char c : wide_to_utf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if (apostrophe) out += "&apos;";
        else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<OpmlEntry> read_opml_text(const std::wstring& text) {
  std::vector<OpmlEntry> entries;
  size_t at = 0;
  while ((at = find_element(text, L"outline", at)) != std::wstring::npos) {
    // A quote left open in one outline must not swallow the outlines after it.
    size_t end = tag_end(text, at);
    // Without a tag end, the first '>' after the opening stands in. With none at all, no further
    // outline can be read and the loop ends.
    if (end == std::wstring::npos) end = text.find(L'>', at);
    if (end == std::wstring::npos) break;
    const std::wstring tag = text.substr(at, end - at + 1);
    // The next search starts at this tag's end, even when the outline is then skipped for lacking
    // a feed URL.
    at = end;
    OpmlEntry entry;
    entry.feed_url = xml_attribute(tag, L"xmlUrl");
    if (entry.feed_url.empty()) entry.feed_url = xml_attribute(tag, L"xmlurl");
    if (entry.feed_url.empty()) continue;
    entry.name = xml_attribute(tag, L"text");
    if (entry.name.empty()) entry.name = xml_attribute(tag, L"title");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<OpmlEntry> parse_opml_file(const std::wstring& path) {
  std::FILE* f = std::fopen(wide_to_utf8(path).c_str(), "rb");
  if (!f) return {};
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // A size below 1 covers both an empty file and a failed ftell, which gives -1.
  if (size < 1 || size > kLargestOpml || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return {};
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  // The string shrinks to the byte count fread actually returned.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return read_opml_text(utf8_to_wide(bytes));
}

std::string opml_export_bytes(const std::vector<PodcastSubscription>& subscriptions) {
  std::string out =
      "\xEF\xBB\xBF"
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n"
      "  <head>\n"
      "    <title>Sorvelin Podcast Subscriptions</title>\n"
      "  </head>\n"
      "  <body>\n";
  for (const PodcastSubscription& s : subscriptions)
    out += "    <outline type=\"rss\" text=\"" + escaped(s.name, true) + "\" xmlUrl=\"" + escaped(s.feed_url, false) +
           "\"/>\n";
  out +=
      "  </body>\n"
      "</opml>\n";
  return out;
}

bool write_opml_file(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions) {
  return win32::write_whole_file(path, opml_export_bytes(subscriptions));
}
