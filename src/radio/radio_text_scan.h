// The directories' answers are read with these shallow scanners, not with a JSON or
// XML parser: each finds the first occurrence of a fixed piece of text and takes what
// follows, knowing neither nesting nor escapes. Which value a station gets when an
// answer holds several candidates follows from exactly these rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A search term in query-string form: letters, digits and "-._~" stay, a blank becomes
// '+', everything else is its UTF-8 bytes as %XX.
std::wstring url_encode(const std::wstring& text);

// The number after the first "key": (blanks and tabs skipped), read as a decimal that
// saturates at the 32-bit limits; 0 when the key is absent or no number follows.
int32_t json_int_field(const std::wstring& json, const std::wstring& key);

// The raw characters of the string after the first "key":" (no blank allowed after
// the colon), up to the first quote not preceded by a backslash, or to the end.
// Escapes stay as they are. Empty when the key is absent.
std::wstring json_string_field(const std::wstring& json, const std::wstring& key);

// After the first "key": and any blanks or tabs: a string as json_string_field reads
// it, or else everything up to the first ',', '}' or ']' (trailing line ends included).
std::wstring json_value_field(const std::wstring& json, const std::wstring& key);

struct JsonObject {
  std::wstring text;  // from '{' to its matching '}'
  size_t next = 0;    // just after that '}'
};
// The next complete object at or after `start`: braces are counted outside strings,
// a quote not preceded by a backslash starts or ends a string. None when no '{' is left
// or the text ends inside the object.
std::optional<JsonObject> next_json_object(const std::wstring& json, size_t start);

// The raw value after the first name=" in an element's text, up to the next quote;
// empty without one. The name is not checked for a blank before it.
std::wstring quoted_attribute_value(const std::wstring& element, const std::wstring& name);

// The leading decimal of a text as json_int_field reads it (white space, sign, digits).
int32_t leading_int(const std::wstring& text, size_t from = 0);
