/*
 * Scans RSS and OPML markup with plain string searches instead of a parser. find_element finds
 * where an element opens, and tag_end finds the end of its opening tag while skipping quoted
 * values. xml_tag_text and xml_attribute build on these two to pull out element text and attribute
 * values, and both pass their result through decode_xml_references. enclosure_url combines the
 * pieces to get an item's audio link. html_to_plain_text stands apart: it flattens description
 * HTML into text with CR LF line ends.
 */
#include "podcasts/feed_markup.h"

#include <cwctype>

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// A character that may end an element's name in its opening tag.
bool ends_name(wchar_t c) { return is_blank(c) || c == L'>' || c == L'/'; }

int digit_value(wchar_t c, int base) {
  int v = -1;
  if (c >= L'0' && c <= L'9') v = c - L'0';
  else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
  else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
  // Rejects digits outside the base, so in base 10 'a' (10) gives -1.
  return v < base ? v : -1;
}

// The character of a numeric reference's digits ("8217", "x2019"), or 0 when they are
// not one: no digits, a stray character, 0, a surrogate or past U+10FFFF.
wchar_t numeric_reference(const std::wstring& text, size_t begin, size_t end) {
  int base = 10;
  // "x2019" switches to base 16 and skips the 'x'; a lone "x" then leaves no digits and gives 0.
  if (begin < end && (text[begin] == L'x' || text[begin] == L'X')) {
    base = 16;
    ++begin;
  }
  if (begin == end) return 0;
  long value = 0;
  for (size_t i = begin; i < end; ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0) return 0;
    value = value * base + d;
    // Checking after every digit keeps value at most 0x10FFFF * 16 + 15, well within long.
    if (value > 0x10FFFF) return 0;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return static_cast<wchar_t>(value);
}

struct NamedReference {
  const wchar_t* name;  // between "&" and ";"
  wchar_t character;
};

const NamedReference kNamedReferences[] = {
    {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''},
};

// The longest reference read: "&#x10FFFF;" and "&#1114111;" with room to spare.
const size_t kLongestReference = 12;

}  // namespace

std::wstring decode_xml_references(const std::wstring& text, bool with_nbsp) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find(L'&', i);
    if (amp == std::wstring::npos) break;
    out.append(text, i, amp - i);
    const size_t semi = text.find(L';', amp + 1);
    wchar_t c = 0;
    // The length limit stops a stray '&' from pairing with a ';' far later in the text.
    // "&#x10FFFF;" has semi - amp of 9.
    if (semi != std::wstring::npos && semi - amp <= kLongestReference) {
      const std::wstring name = text.substr(amp + 1, semi - amp - 1);
      if (!name.empty() && name[0] == L'#') {
        c = numeric_reference(text, amp + 2, semi);
      } else {
        for (const NamedReference& r : kNamedReferences)
          if (name == r.name) c = r.character;
        if (with_nbsp && name == L"nbsp") c = L' ';
      }
    }
    if (c) {
      out += c;
      i = semi + 1;
    } else {
      // Only the '&' is taken, and scanning resumes just after it, so an unknown reference such as
      // "&copy;" is copied through unchanged.
      out += L'&';
      i = amp + 1;
    }
  }
  out.append(text, i, std::wstring::npos);
  return out;
}

size_t find_element(const std::wstring& text, const std::wstring& name, size_t from) {
  const std::wstring opening = L"<" + name;
  for (size_t at = text.find(opening, from); at != std::wstring::npos; at = text.find(opening, at + 1)) {
    const size_t after = at + opening.size();
    // The name must be followed by a blank, '>', '/' or the end of the text, so "<items" is passed
    // over when looking for "<item".
    if (after == text.size() || ends_name(text[after])) return at;
  }
  return std::wstring::npos;
}

size_t tag_end(const std::wstring& text, size_t start) {
  wchar_t quote = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // Inside quotes a '>' does not end the tag: for <a t="x>y">, the tag ends at the last '>'.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'>') {
      return i;
    }
  }
  return std::wstring::npos;
}

std::wstring xml_tag_text(const std::wstring& text, const std::wstring& name) {
  const size_t open = find_element(text, name);
  if (open == std::wstring::npos) return {};
  size_t close_of_open = tag_end(text, open);
  // When a quote never closes, the first '>' after the opening is used instead.
  if (close_of_open == std::wstring::npos) close_of_open = text.find(L'>', open);
  // close_of_open is past the '<' at open, so the character before it exists; "<title/>" gives
  // empty.
  if (close_of_open == std::wstring::npos || text[close_of_open - 1] == L'/') return {};  // <title/> is empty
  const size_t start = close_of_open + 1;
  const size_t end = text.find(L"</" + name + L">", start);
  if (end == std::wstring::npos) return {};
  std::wstring content = text.substr(start, end - start);
  static const std::wstring cdata_open = L"<![CDATA[";
  const size_t cdata = content.find(cdata_open);
  if (cdata != std::wstring::npos) {
    // Searching from the end means everything from the first CDATA opening to the last "]]>" is
    // kept, and text outside the CDATA is dropped.
    const size_t cdata_end = content.rfind(L"]]>");
    if (cdata_end != std::wstring::npos && cdata_end >= cdata + cdata_open.size())
      content = content.substr(cdata + cdata_open.size(), cdata_end - cdata - cdata_open.size());
  }
  return decode_xml_references(content, true);
}

std::wstring xml_attribute(const std::wstring& tag, const std::wstring& wanted) {
  size_t i = 0;
  // Works whether or not the tag is passed with its leading '<'.
  if (i < tag.size() && tag[i] == L'<') ++i;
  while (i < tag.size() && !ends_name(tag[i])) ++i;  // the element's name
  while (i < tag.size()) {
    while (i < tag.size() && is_blank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == L'>') break;
    const size_t name_start = i;
    while (i < tag.size() && !is_blank(tag[i]) && tag[i] != L'=' && tag[i] != L'>' && tag[i] != L'/') ++i;
    const std::wstring name = tag.substr(name_start, i - name_start);
    if (name.empty()) {
      // An empty name means scanning stopped at once on '=' or '/'; stepping one character avoids
      // looping in place.
      ++i;  // a stray "/" or "="
      continue;
    }
    size_t j = i;
    while (j < tag.size() && is_blank(tag[j])) ++j;
    if (j >= tag.size() || tag[j] != L'=') continue;  // an attribute without a value
    ++j;
    while (j < tag.size() && is_blank(tag[j])) ++j;
    std::wstring value;
    if (j < tag.size() && (tag[j] == L'"' || tag[j] == L'\'')) {
      const size_t close = tag.find(tag[j], j + 1);
      // An attribute wanted before this point would already have been returned, so this only hides
      // attributes that come after the unclosed quote.
      if (close == std::wstring::npos) return {};  // unclosed: nothing after it can be trusted
      value = tag.substr(j + 1, close - j - 1);
      i = close + 1;
    } else {
      const size_t value_start = j;
      while (j < tag.size() && !is_blank(tag[j]) && tag[j] != L'>') ++j;
      value = tag.substr(value_start, j - value_start);
      i = j;
    }
    // The match is exact and case-sensitive, and the first attribute of that name wins.
    if (name == wanted) return decode_xml_references(value);
  }
  return {};
}

std::wstring enclosure_url(const std::wstring& item) {
  for (size_t at = find_element(item, L"enclosure"); at != std::wstring::npos;
       at = find_element(item, L"enclosure", at + 1)) {
    const size_t end = tag_end(item, at);
    // With no end found, the rest of the item is taken as the tag.
    const std::wstring tag = item.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at + 1);
    std::wstring url = xml_attribute(tag, L"url");
    if (!url.empty()) return url;
    // An enclosure with no end leaves nothing bounded after it, so the search stops.
    if (end == std::wstring::npos) break;
  }
  return {};
}

std::wstring html_to_plain_text(const std::wstring& markup) {
  std::wstring text;
  text.reserve(markup.size());
  // Line breaks and tags, in one walk: "<br ...>" is a line feed, "</p>" two and
  // "</div>" one (matched in lower case only); every other tag goes. A "<" with no ">"
  // after it ends the tags: the rest is text.
  size_t i = 0;
  while (i < markup.size()) {
    const size_t open = markup.find(L'<', i);
    if (open == std::wstring::npos) break;
    text.append(markup, i, open - i);
    const size_t close = markup.find(L'>', open);
    if (close == std::wstring::npos) {
      // Setting i back to the '<' means the unclosed tag and everything after it are appended as
      // text.
      i = open;
      break;
    }
    const std::wstring tag = markup.substr(open, close - open + 1);
    // Case-sensitive prefix, so "<br>", "<br/>" and "<br />" all match but "<BR>" is removed like
    // any other tag.
    if (tag.compare(0, 3, L"<br") == 0) text += L'\n';
    else if (tag == L"</p>") text += L"\n\n";
    else if (tag == L"</div>") text += L'\n';
    i = close + 1;
  }
  text.append(markup, i, std::wstring::npos);

  // References, in one pass; "&#39;" is the one numeric reference descriptions use.
  std::wstring decoded;
  decoded.reserve(text.size());
  static const NamedReference kHtmlReferences[] = {
      {L"&nbsp;", L' '}, {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&apos;", L'\''},
      {L"&lt;", L'<'},   {L"&gt;", L'>'},  {L"&#39;", L'\''},
  };
  for (size_t k = 0; k < text.size();) {
    bool replaced = false;
    if (text[k] == L'&') {
      for (const NamedReference& r : kHtmlReferences) {
        const std::wstring name = r.name;
        if (text.compare(k, name.size(), name) == 0) {
          decoded += r.character;
          k += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) decoded += text[k++];
  }

  // At most two line feeds in a row, each after a carriage return. A line end written
  // as CR LF (or a lone CR) counts as one line feed.
  std::wstring out;
  // The extra room is for the carriage returns added before line feeds.
  out.reserve(decoded.size() + decoded.size() / 8);
  size_t run = 0;
  for (size_t k = 0; k < decoded.size(); ++k) {
    wchar_t c = decoded[k];
    if (c == L'\r') {
      // The CR of a CR LF pair is dropped so that its LF counts once; a lone CR becomes a line
      // feed.
      if (k + 1 < decoded.size() && decoded[k + 1] == L'\n') continue;
      c = L'\n';
    }
    if (c == L'\n') {
      // run counts consecutive line feeds, and any other character, a space included, resets it.
      // "</p></p>" gives four feeds; only two are kept, which makes one empty line.
      if (++run > 2) continue;
      if (out.empty() || out.back() != L'\r') out += L'\r';
    } else {
      run = 0;
    }
    out += c;
  }
  return out;
}
