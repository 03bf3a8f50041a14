// The markup scanners the feed reader and the OPML reader share: plain text searches,
// case-sensitive, first occurrence first, never failing on malformed markup (what
// cannot be found is empty). No XML parser: feeds in the wild are not all well formed.
#pragma once

#include <string>

// Replaces "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" (and "&nbsp;" with a blank
// when asked) and numeric references ("&#8217;", "&#x2019;") by their characters, in
// one pass: the text a reference gives is never read again. Anything else that starts
// with "&" stays as written.
std::wstring decode_xml_references(const std::wstring& text, bool with_nbsp = false);

// The text of the first element of that name: a CDATA section in it is taken alone,
// and references are decoded (inside CDATA as well, as feeds escape twice). Empty when
// the element or its end is missing.
std::wstring xml_tag_text(const std::wstring& text, const std::wstring& name);

// The url attribute of the item's first enclosure that has one, in either quote form,
// references decoded; empty when there is none.
std::wstring enclosure_url(const std::wstring& item);

// The value of the attribute of that exact name in a tag ("<outline ... >"), in either
// quote form, references decoded; empty when it is missing or unclosed.
std::wstring xml_attribute(const std::wstring& tag, const std::wstring& name);

// Where the tag that opens at `start` ends (its ">", quoted values skipped over), or
// npos when it does not.
size_t tag_end(const std::wstring& text, size_t start);

// Where the next element opening "<" + name begins at or after `from` (the name whole:
// "<item" does not find "<items"), or npos.
size_t find_element(const std::wstring& text, const std::wstring& name, size_t from = 0);

// An episode description as plain text: line breaks for <br>, </p> and </div>, other
// tags removed, the common references decoded, at most one empty line in a row, CR LF
// line ends. Nothing is trimmed.
std::wstring html_to_plain_text(const std::wstring& markup);
