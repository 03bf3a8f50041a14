// Reading and writing values of the settings file. Texts read back whole and
// unchanged, line breaks included; numbers are always in the "C" form ("61.50").
#pragma once

#include <string>
#include <utility>
#include <vector>

// A missing key gives `default_value`.
std::wstring ini_read_text(const wchar_t* section, const wchar_t* key,
                           const std::wstring& default_value, const std::wstring& file);
void ini_write_text(const wchar_t* section, const wchar_t* key, const std::wstring& value,
                    const std::wstring& file);

// A number beyond the int's range reads as its nearest end, never wrapped; what is
// read otherwise is as GetPrivateProfileIntW reads it.
int ini_read_int(const wchar_t* section, const wchar_t* key, int default_value,
                 const std::wstring& file);
// A stored integer as ini_read_int reads it; empty: `default_value`.
int parse_int_clamped(const std::wstring& text, int default_value);
void ini_write_int(const wchar_t* section, const wchar_t* key, int value, const std::wstring& file);
bool ini_read_bool(const wchar_t* section, const wchar_t* key, bool default_value,
                   const std::wstring& file);
void ini_write_bool(const wchar_t* section, const wchar_t* key, bool value, const std::wstring& file);
// Read as text: leading blanks skipped, the number ends at the first character that
// cannot continue it; no number gives 0.
float ini_read_float(const wchar_t* section, const wchar_t* key, const wchar_t* default_text,
                     const std::wstring& file);
void ini_write_float(const wchar_t* section, const wchar_t* key, double value, int decimals,
                     const std::wstring& file);

// The number forms themselves, independent of the C library's locale.
double parse_decimal(const std::wstring& text);
std::wstring format_decimal(double value, int decimals);
std::wstring format_int(int value);

// A whole section in one write, each key with its value as ini_write_text stores it:
// a long play list is one rewrite of the file, not one per entry.
void ini_write_text_section(const wchar_t* section, const std::vector<std::pair<std::wstring, std::wstring>>& values,
                            const std::wstring& file);
// The names of a section's keys, in file order.
std::vector<std::wstring> ini_read_keys(const wchar_t* section, const std::wstring& file);
// The numbers n below `count` of the section's keys `prefix`<n> (n in decimal without
// leading zeros, the prefix in any case, as the profile calls match names), in
// increasing order. Only keys the section holds are looked at, so a damaged count or a
// huge number never means reading the file millions of times.
std::vector<int> ini_numbered_keys(const wchar_t* section, const wchar_t* prefix, int count, const std::wstring& file);
