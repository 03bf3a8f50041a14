// The video service's API key is kept in the desktop's secret store; the settings file
// holds a reference to it, or the key itself while no store takes it.
#pragma once

#include <string>

// What [YouTube] ApiKey held -> the key. A reference is looked up in the store; a
// plain value is the key itself.
std::wstring api_key_from_stored(const std::wstring& stored);
// The key -> what [YouTube] ApiKey is to hold: a reference to the stored secret, or the
// key itself when the store cannot take it.
std::wstring api_key_stored_form(const std::wstring& key);
// True for a value api_key_stored_form writes in place of a key.
bool is_api_key_reference(const std::wstring& stored);
