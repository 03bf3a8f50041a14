// The desktop's secret store (the Secret Service on the session bus). A secret is
// found by its schema name and its text attributes; the label is what keyring
// managers show the user.
#pragma once

#include <map>
#include <string>

namespace secret_store {

enum class SecretResult {
  Ok,
  NotFound,     // the service answered: no such item
  Unavailable,  // no session bus, no service, a locked store, no answer in time, an error
};

using SecretAttributes = std::map<std::string, std::string>;

// The whole call, the service's start and an unlock prompt included, ends within this
// time: the callers run on the UI thread, at start and at close, and the close has 2 s
// for everything. An open store answers in a tenth of that; a prompt nobody answers in
// time is dismissed and the call is Unavailable.
constexpr unsigned kDefaultTimeoutMs = 750;
// Within that, the first question is whether the service answers at all.
constexpr unsigned kProbeTimeoutMs = 500;

// Stores into the default collection, replacing an item with the same attributes.
SecretResult store(const std::string& schema, const SecretAttributes& attributes,
                   const std::string& label, const std::string& secret,
                   unsigned timeout_ms = kDefaultTimeoutMs);
// Never asks to unlock: an item found only in a locked collection is Unavailable, not
// NotFound, so that a caller keeps what refers to it.
SecretResult lookup(const std::string& schema, const SecretAttributes& attributes,
                    std::string* secret, unsigned timeout_ms = kDefaultTimeoutMs);
// Removes every item that matches; NotFound when there was none.
SecretResult clear(const std::string& schema, const SecretAttributes& attributes,
                   unsigned timeout_ms = kDefaultTimeoutMs);

}  // namespace secret_store
