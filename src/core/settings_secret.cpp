// The reference names a store item by a random token, so that two settings files (a
// portable and an installed copy) keep independent keys. The store is only asked when
// there is something to look up or the key changed, so saving without a key, or with
// an unchanged one, never waits for the session bus. A key the store cannot take is
// written as it is, never dropped.
#include "core/settings_secret.h"

#include "core/close_deadline.h"
#include "platform/secret/secret_store.h"
#include "platform/win32/win32_system.h"

#include <random>

namespace {

const std::wstring kReferencePrefix = L"secret-service:";
const char kSchema[] = "org.sorvelin.Sorvelin.Setting";
const char kLabel[] = "Sorvelin: YouTube Data API key";

enum class KeyOrigin { None, Plain, Stored, Unreachable };

// What the file held at load, and what it gave.
std::wstring g_reference;  // the token; empty when the file held no reference
std::wstring g_key_as_loaded;
KeyOrigin g_origin = KeyOrigin::None;
// A key the store refused this run: not offered again at every save, since a store
// that does not answer would hold each save up to its time-out.
std::wstring g_refused_key;

secret_store::SecretAttributes attributes_for(const std::wstring& token) {
  return {{"setting", "YouTube/ApiKey"}, {"reference", win32::wstring_to_utf8(token)}};
}

// At the close the store gets what is left of the close's time.
unsigned store_wait_ms() { return close_wait_ms(secret_store::kDefaultTimeoutMs); }

std::wstring new_token() {
  std::random_device device;
  const wchar_t digits[] = L"0123456789abcdef";
  std::wstring token;
  for (int i = 0; i < 8; ++i) {
    const unsigned value = device();
    for (int shift = 0; shift < 32; shift += 8) {
      token.push_back(digits[(value >> (shift + 4)) & 15]);
      token.push_back(digits[(value >> shift) & 15]);
    }
  }
  return token;
}

}  // namespace

bool is_api_key_reference(const std::wstring& stored) { return stored.rfind(kReferencePrefix, 0) == 0; }

std::wstring api_key_from_stored(const std::wstring& stored) {
  g_reference.clear();
  g_key_as_loaded.clear();
  g_origin = KeyOrigin::None;
  g_refused_key.clear();
  if (stored.empty()) return std::wstring();
  if (!is_api_key_reference(stored)) {
    g_key_as_loaded = stored;
    g_origin = KeyOrigin::Plain;
    return stored;
  }
  g_reference = stored.substr(kReferencePrefix.size());
  std::string secret;
  switch (secret_store::lookup(kSchema, attributes_for(g_reference), &secret, store_wait_ms())) {
    case secret_store::SecretResult::Ok:
      g_key_as_loaded = win32::utf8_to_wstring(secret);
      g_origin = KeyOrigin::Stored;
      break;
    case secret_store::SecretResult::NotFound:
      // The item was removed from the keyring: there is no key any more.
      g_reference.clear();
      break;
    case secret_store::SecretResult::Unavailable:
      g_origin = KeyOrigin::Unreachable;
      break;
  }
  return g_key_as_loaded;
}

std::wstring api_key_stored_form(const std::wstring& key) {
  // Unchanged since the load: the reference stands (also when the store could not be
  // reached then, so an offline run does not lose the key).
  if (!g_reference.empty() && key == g_key_as_loaded &&
      (g_origin == KeyOrigin::Stored || g_origin == KeyOrigin::Unreachable))
    return kReferencePrefix + g_reference;
  if (key.empty()) {
    if (!g_reference.empty()) secret_store::clear(kSchema, attributes_for(g_reference), store_wait_ms());
    g_reference.clear();
    g_key_as_loaded.clear();
    g_origin = KeyOrigin::None;
    return std::wstring();
  }
  const std::wstring token = g_reference.empty() ? new_token() : g_reference;
  if (key == g_refused_key ||
      secret_store::store(kSchema, attributes_for(token), kLabel, win32::wstring_to_utf8(key), store_wait_ms()) !=
          secret_store::SecretResult::Ok) {
    // The store cannot take it: the file keeps the key as the user could have written it,
    // which the load reads as it is. Dropping it would lose the user's key.
    g_refused_key = key;
    return key;
  }
  g_refused_key.clear();
  g_reference = token;
  g_key_as_loaded = key;
  g_origin = KeyOrigin::Stored;
  return kReferencePrefix + token;
}
