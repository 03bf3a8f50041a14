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
  Unavailable,  // no session bus, no service, a locked store left unanswered, an error
};

using SecretAttributes = std::map<std::string, std::string>;

// No call waits longer than this for the service (an unlock prompt included).
constexpr unsigned kDefaultTimeoutMs = 15000;
// Every call first asks whether the service answers at all; one that does not within
// this time is Unavailable, whatever the call's own time-out.
constexpr unsigned kProbeTimeoutMs = 500;

// Stores into the default collection, replacing an item with the same attributes.
SecretResult store(const std::string& schema, const SecretAttributes& attributes,
                   const std::string& label, const std::string& secret,
                   unsigned timeout_ms = kDefaultTimeoutMs);
SecretResult lookup(const std::string& schema, const SecretAttributes& attributes,
                    std::string* secret, unsigned timeout_ms = kDefaultTimeoutMs);
// Removes every item that matches; NotFound when there was none.
SecretResult clear(const std::string& schema, const SecretAttributes& attributes,
                   unsigned timeout_ms = kDefaultTimeoutMs);

}  // namespace secret_store
