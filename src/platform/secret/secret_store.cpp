// libsecret's asynchronous calls run in a context of our own, so that a call can be
// given up at its deadline (the synchronous ones wait as long as a prompt stays open)
// and so that nothing depends on the UI thread's event loop. Each call has one deadline
// for all its steps: the probe, the call and the cancellation of a call left unanswered.
#include "platform/secret/secret_store.h"

#include <libsecret/secret.h>

#include <algorithm>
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

// What a cancelled call is given to finish: libsecret dismisses an open prompt, which
// takes one more answer from the service.
constexpr gint64 kCancelGraceUs = 100 * 1000;

gint64 deadline_after(unsigned ms) { return g_get_monotonic_time() + gint64(ms) * 1000; }

// Waits until the call has its result or the deadline (monotonic microseconds) passed.
void iterate_until(PendingCall* call, gint64 deadline) {
  GMainContext* context = secret_context();
  const gint64 left = deadline - g_get_monotonic_time();
  if (left <= 0) return;
  GSource* wake = g_timeout_source_new(guint((left + 999) / 1000));
  g_source_set_callback(wake, on_deadline, nullptr, nullptr);
  g_source_attach(wake, context);
  while (!call->result && g_get_monotonic_time() < deadline) g_main_context_iteration(context, TRUE);
  g_source_destroy(wake);
  g_source_unref(wake);
}

// Starts a call with `begin` and returns its result, or null when the service did not
// answer before `deadline`, its cancellation included. A call that does not even answer
// its cancellation is abandoned: its record is left for the callback, which can only come
// in a later iteration.
template <typename Begin>
GAsyncResult* run_bounded(Begin begin, gint64 deadline) {
  const gint64 cancel_at = deadline - kCancelGraceUs;
  if (g_get_monotonic_time() >= cancel_at) return nullptr;
  GMainContext* context = secret_context();
  g_main_context_push_thread_default(context);
  auto* call = new PendingCall;
  GCancellable* cancellable = g_cancellable_new();
  begin(cancellable, on_call_finished, call);
  iterate_until(call, cancel_at);
  if (!call->result) {
    g_cancellable_cancel(cancellable);
    iterate_until(call, deadline);
  }
  GAsyncResult* result = call->result;
  if (result) delete call;
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  return result;
}

// A store that is not there at all (no bus, no service, a service that never starts or
// never answers) is told in a moment; the rest of the time is the call's.
bool service_answers(gint64 deadline) {
  const gint64 probe_end = std::min(deadline, deadline_after(kProbeTimeoutMs));
  GAsyncResult* bus_result = run_bounded(
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
      },
      probe_end);
  if (!bus_result) return false;
  GDBusConnection* bus = g_bus_get_finish(bus_result, nullptr);
  g_object_unref(bus_result);
  if (!bus) return false;
  GAsyncResult* ping_result = run_bounded(
      [bus, probe_end](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        // Starts a service that is only activatable, as the real calls would.
        const gint64 left_ms = std::max<gint64>(1, (probe_end - g_get_monotonic_time()) / 1000);
        g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, int(left_ms), cancellable, done, data);
      },
      probe_end);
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

SecretService* service_before(gint64 deadline) {
  GAsyncResult* result = run_bounded(
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, cancellable, done, data);
      },
      deadline);
  if (!result) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_finish(result, &error);
  g_object_unref(result);
  if (error) g_error_free(error);
  return service;
}

struct Schema {
  SecretSchema* schema;
  GHashTable* attributes;

  // Items are matched on the attributes alone when the schema's name is not to be
  // matched: a locked gnome-keyring finds its items by their attributes, never by the
  // schema's name.
  Schema(const std::string& name, const SecretAttributes& values, SecretSchemaFlags flags = SECRET_SCHEMA_NONE) {
    GHashTable* types = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
    attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (const auto& [key, value] : values) {
      g_hash_table_insert(types, g_strdup(key.c_str()),
                          GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
      g_hash_table_insert(attributes, g_strdup(key.c_str()), g_strdup(value.c_str()));
    }
    schema = secret_schema_newv(name.c_str(), flags, types);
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
  const gint64 deadline = deadline_after(timeout_ms);
  if (!service_answers(deadline)) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes);
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_storev(schema.schema, schema.attributes, SECRET_COLLECTION_DEFAULT,
                               label.c_str(), secret.c_str(), cancellable, done, data);
      },
      deadline);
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
  const gint64 deadline = deadline_after(timeout_ms);
  if (!service_answers(deadline)) return SecretResult::Unavailable;
  SecretService* service = service_before(deadline);
  if (!service) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes, SECRET_SCHEMA_DONT_MATCH_NAME);
  // Without SECRET_SEARCH_UNLOCK: a prompt at start or at close would hold the window up,
  // and one dismissed at the deadline would only flash by.
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(service, schema.schema, schema.attributes,
                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                              done, data);
      },
      deadline);
  if (!result) {
    g_object_unref(service);
    return SecretResult::Unavailable;
  }
  GError* error = nullptr;
  GList* items = secret_service_search_finish(service, result, &error);
  g_object_unref(result);
  g_object_unref(service);
  if (error) {
    g_error_free(error);
    g_list_free_full(items, g_object_unref);
    return SecretResult::Unavailable;
  }
  SecretResult found = SecretResult::NotFound;
  for (GList* at = items; at && found != SecretResult::Ok; at = at->next) {
    SecretItem* item = SECRET_ITEM(at->data);
    SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
    if (!value) {
      found = SecretResult::Unavailable;  // there, but locked or unreadable
      continue;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    if (secret && bytes) secret->assign(bytes, length);
    secret_value_unref(value);
    found = SecretResult::Ok;
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

SecretResult clear(const std::string& schema_name, const SecretAttributes& attributes,
                   unsigned timeout_ms) {
  std::lock_guard<std::mutex> lock(g_secret_mutex);
  const gint64 deadline = deadline_after(timeout_ms);
  if (!service_answers(deadline)) return SecretResult::Unavailable;
  Schema schema(schema_name, attributes, SECRET_SCHEMA_DONT_MATCH_NAME);
  GAsyncResult* result = run_bounded(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_clearv(schema.schema, schema.attributes, cancellable, done, data);
      },
      deadline);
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
