// libsecret's asynchronous calls run in a context of our own, so that a call can be
// given up at a deadline (the synchronous ones wait as long as a prompt stays open)
// and so that nothing depends on the UI thread's event loop.
#include "platform/secret/secret_store.h"

#include <libsecret/secret.h>

#include <mutex>

namespace secret_store {
namespace {

// One call at a time: the context serves one waiter.
std::mutex g_secret_mutex;

GMainContext* secret_context() {
  // Kept for the whole run: the bus connection's signal subscriptions live in it.
  static GMainContext* context = g_main_context_new();
  return context;
}

struct PendingCall {
  GAsyncResult* result = nullptr;
};

void on_call_finished(GObject*, GAsyncResult* result, gpointer data) {
  static_cast<PendingCall*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean on_deadline(gpointer) { return G_SOURCE_REMOVE; }

// Waits until the call has its result or `ms` have passed.
void iterate_until(PendingCall* call, unsigned ms) {
  GMainContext* context = secret_context();
  const gint64 deadline = g_get_monotonic_time() + gint64(ms) * 1000;
  GSource* wake = g_timeout_source_new(ms);
  g_source_set_callback(wake, on_deadline, nullptr, nullptr);
  g_source_attach(wake, context);
  while (!call->result && g_get_monotonic_time() < deadline) g_main_context_iteration(context, TRUE);
  g_source_destroy(wake);
  g_source_unref(wake);
}

// Starts a call with `begin` and returns its result, or null when the service did not
// answer in time. A call that does not even answer its cancellation is abandoned: its
// record is left for the callback, which can only come in a later iteration.
template <typename Begin>
GAsyncResult* run_bounded(Begin begin, unsigned timeout_ms) {
  GMainContext* context = secret_context();
  g_main_context_push_thread_default(context);
  auto* call = new PendingCall;
  GCancellable* cancellable = g_cancellable_new();
  begin(cancellable, on_call_finished, call);
  iterate_until(call, timeout_ms);
  if (!call->result) {
    g_cancellable_cancel(cancellable);
    iterate_until(call, 1000);
  }
  GAsyncResult* result = call->result;
  if (result) delete call;
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  return result;
}

// A store that is not there at all (no bus, no service, a service that never starts or
// never answers) is told in a moment; only a service that answers is given the long
// time an unlock prompt may need.
bool service_answers() {
  GAsyncResult* bus_result = run_bounded(
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
      },
      kProbeTimeoutMs);
  if (!bus_result) return false;
  GDBusConnection* bus = g_bus_get_finish(bus_result, nullptr);
  g_object_unref(bus_result);
  if (!bus) return false;
  GAsyncResult* ping_result = run_bounded(
      [bus](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        // Starts a service that is only activatable, as the real calls would.
        g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, int(kProbeTimeoutMs), cancellable, done, data);
      },
      kProbeTimeoutMs);
  bool answered = false;
  if (ping_result) {
    GVariant* reply = g_dbus_connection_call_finish(bus, ping_result, nullptr);
    g_object_unref(ping_result);
    if (reply) {
      answered = true;
      g_variant_unref(reply);
    }
  }
  g_object_unref(bus);
  return answered;
}

struct Schema {
  SecretSchema* schema;
  GHashTable* attributes;

  Schema(const std::string& name, const SecretAttributes& values) {
    GHashTable* types = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
    attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (const auto& [key, value] : values) {
      g_hash_table_insert(types, g_strdup(key.c_str()),
                          GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
      g_hash_table_insert(attributes, g_strdup(key.c_str()), g_strdup(value.c_str()));
    }
    schema = secret_schema_newv(name.c_str(), SECRET_SCHEMA_NONE, types);
    g_hash_table_unref(types);
  }
  ~Schema() {
    secret_schema_unref(schema);
    g_hash_table_unref(attributes);
  }
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;
};

}  // namespace

SecretResult store(const std::string& schema_name, const SecretAttributes& attributes,
                   const std::string& label, const std::string& secret, unsigned timeout_ms) {
  std::lock_guard<std::mutex> lock(g_secret_mutex);
  if (!service_answers()) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes);
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_storev(schema.schema, schema.attributes, SECRET_COLLECTION_DEFAULT,
                               label.c_str(), secret.c_str(), cancellable, done, data);
      },
      timeout_ms);
  if (!result) return SecretResult::Unavailable;
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(result, &error);
  g_object_unref(result);
  if (error) g_error_free(error);
  return stored ? SecretResult::Ok : SecretResult::Unavailable;
}

SecretResult lookup(const std::string& schema_name, const SecretAttributes& attributes,
                    std::string* secret, unsigned timeout_ms) {
  std::lock_guard<std::mutex> lock(g_secret_mutex);
  if (secret) secret->clear();
  if (!service_answers()) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes);
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_lookupv(schema.schema, schema.attributes, cancellable, done, data);
      },
      timeout_ms);
  if (!result) return SecretResult::Unavailable;
  GError* error = nullptr;
  gchar* found = secret_password_lookup_finish(result, &error);
  g_object_unref(result);
  if (error) {
    g_error_free(error);
    if (found) secret_password_free(found);
    return SecretResult::Unavailable;
  }
  if (!found) return SecretResult::NotFound;
  if (secret) secret->assign(found);
  secret_password_free(found);
  return SecretResult::Ok;
}

SecretResult clear(const std::string& schema_name, const SecretAttributes& attributes,
                   unsigned timeout_ms) {
  std::lock_guard<std::mutex> lock(g_secret_mutex);
  if (!service_answers()) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes);
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_clearv(schema.schema, schema.attributes, cancellable, done, data);
      },
      timeout_ms);
  if (!result) return SecretResult::Unavailable;
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_finish(result, &error);
  g_object_unref(result);
  if (error) {
    g_error_free(error);
    return SecretResult::Unavailable;
  }
  return removed ? SecretResult::Ok : SecretResult::NotFound;
}

}  // namespace secret_store
