/*
 * Serves org.kde.StatusNotifierWatcher from one private bus connection and makes a tray's calls on
 * items through a second one. start opens both connections, claims the name, installs on_message
 * as a filter and starts serve on a thread, which pumps the serving connection until stop clears
 * running_. stop joins that thread before closing both connections. on_message answers
 * introspection, property reads and registrations, and stores each registered item in items_ under
 * mutex_. The test thread reads that list through items(), while call_item and tooltip_title block
 * on the calling connection only.
 */
#include "status_watcher.h"

#include <dbus/dbus.h>

#include <cstring>

namespace desktop_test {

// A friend of StatusWatcher that gives the file-local handler the private list. Each access takes
// mutex_ because the serving thread adds items while the test thread reads them.
struct WatcherAccess {
  static void add(StatusWatcher* w, const std::string& item) {
    std::lock_guard lock(w->mutex_);
    w->items_.push_back(item);
  }
  static std::vector<std::string> items(StatusWatcher* w) {
    std::lock_guard lock(w->mutex_);
    // Returns a copy made under the lock, so callers can walk it without holding mutex_.
    return w->items_;
  }
};

namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"org.kde.StatusNotifierWatcher\">"
    "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
    "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
    "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
    "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
    "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
    "<signal name=\"StatusNotifierHostRegistered\"/>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Introspectable\"><method name=\"Introspect\">"
    "<arg name=\"data\" type=\"s\" direction=\"out\"/></method></interface>"
    "<interface name=\"org.freedesktop.DBus.Properties\"><method name=\"Get\">"
    "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
    "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
    "</interface></node>";

// One property's value as a variant.
void append_property(DBusMessageIter* into, const char* name, const std::vector<std::string>& items) {
  // Any name other than the two matched ones falls to the item list, so Get on an unknown property
  // answers with the registered items. The host always reads as registered and the protocol
  // version as 0.
  DBusMessageIter variant;
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) {
    dbus_bool_t yes = TRUE;
    dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &yes);
  } else if (std::strcmp(name, "ProtocolVersion") == 0) {
    dbus_int32_t version = 0;
    dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "i", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &version);
  } else {
    dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "as", &variant);
    DBusMessageIter list;
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
    for (const std::string& item : items) {
      const char* text = item.c_str();
      dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
    }
    dbus_message_iter_close_container(&variant, &list);
  }
  // The variant is closed in the container it was opened from, after its contents, whichever
  // branch filled it.
  dbus_message_iter_close_container(into, &variant);
}

// As a filter it sees every incoming message on the serving connection. Anything not a method call
// on kPath returns NOT_YET_HANDLED, so libdbus passes it on.
DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* data) {
  auto* watcher = static_cast<StatusWatcher*>(data);
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* path = dbus_message_get_path(message);
  if (!path || std::strcmp(path, kPath) != 0) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessage* reply = nullptr;
  if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Introspectable", "Introspect")) {
    reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &kIntrospection, DBUS_TYPE_INVALID);
  } else if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get")) {
    const char *interface = nullptr, *name = nullptr;
    // The interface argument is read but never compared; if the arguments are not two strings,
    // this handler sends no reply.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID))
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    reply = dbus_message_new_method_return(message);
    DBusMessageIter args;
    dbus_message_iter_init_append(reply, &args);
    append_property(&args, name, WatcherAccess::items(watcher));
  } else if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    reply = dbus_message_new_method_return(message);
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(reply, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The same three properties as Get, each as a {name: variant} dict entry; the item list is
    // copied again for each entry.
    for (const char* name : {"IsStatusNotifierHostRegistered", "ProtocolVersion", "RegisteredStatusNotifierItems"}) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
      append_property(&entry, name, WatcherAccess::items(watcher));
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
  } else if (dbus_message_is_method_call(message, kName, "RegisterStatusNotifierItem")) {
    const char* service = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID))
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // An object path alone names an item of the caller.
    std::string item = service;
    // For example, the path "/StatusNotifierItem" sent from ":1.42" registers ":1.42". A bus name
    // is kept as sent, and so is an empty string; duplicates are appended again.
    if (!item.empty() && item[0] == '/') item = dbus_message_get_sender(message);
    WatcherAccess::add(watcher, item);
    reply = dbus_message_new_method_return(message);
    // The signal follows the store, so a listener that reads the items after it finds the new one.
    DBusMessage* signal = dbus_message_new_signal(kPath, kName, "StatusNotifierItemRegistered");
    const char* text = item.c_str();
    dbus_message_append_args(signal, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    dbus_connection_send(connection, signal, nullptr);
    dbus_message_unref(signal);
  } else if (dbus_message_is_method_call(message, kName, "RegisterStatusNotifierHost")) {
    // Accepted without keeping any state, since the host is always reported as registered.
    reply = dbus_message_new_method_return(message);
  } else {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // Every handled branch ends here: one reply queued, then released.
  dbus_connection_send(connection, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

// A private connection can be closed without touching the process's shared one. dbus_bus_register
// sends Hello, which must come before any name request. The result is null if opening or
// registering fails, and the error is freed either way.
DBusConnection* connect(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection && !dbus_bus_register(connection, &error)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
  }
  dbus_error_free(&error);
  return connection;
}

// Takes the handle by reference and nulls it, so the destructor's stop after an explicit stop
// closes nothing twice.
void close(void*& handle) {
  if (!handle) return;
  auto* connection = static_cast<DBusConnection*>(handle);
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  handle = nullptr;
}

}  // namespace

bool StatusWatcher::start(const std::string& bus_address, std::string* why) {
  // Enables libdbus locking before the connections are shared between the serving thread and the
  // test thread.
  dbus_threads_init_default();
  address_ = bus_address;
  auto* serving = connect(bus_address);
  auto* calling = connect(bus_address);
  // Both are stored even on failure, so stop closes whichever one did open.
  serving_ = serving;
  calling_ = calling;
  if (!serving || !calling) {
    *why = "cannot connect to the session bus";
    return false;
  }
  DBusError error;
  dbus_error_init(&error);
  // With DO_NOT_QUEUE, a name already owned fails at once instead of leaving the request waiting
  // in the queue.
  const int owned = dbus_bus_request_name(serving, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  dbus_error_free(&error);
  if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    *why = "cannot own org.kde.StatusNotifierWatcher";
    return false;
  }
  // `this` is the filter's user data, so the watcher must outlive the serving thread; stop joins
  // it before anything is closed.
  dbus_connection_add_filter(serving, on_message, this, nullptr);
  // Set before the thread starts, so serve's loop does not end on its first check.
  running_ = true;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void StatusWatcher::serve() {
  auto* connection = static_cast<DBusConnection*>(serving_);
  // The 50 ms timeout bounds how long stop waits after clearing running_. The loop also ends once
  // the connection is disconnected.
  while (running_ && dbus_connection_read_write_dispatch(connection, 50)) {
  }
}

void StatusWatcher::stop() {
  running_ = false;
  // Joining before closing keeps the thread from dispatching on a closed connection.
  if (thread_.joinable()) thread_.join();
  close(serving_);
  close(calling_);
}

std::vector<std::string> StatusWatcher::items() { return WatcherAccess::items(this); }

bool StatusWatcher::name_owned(const std::string& name) {
  // False both before a successful start and when the bus query itself fails.
  if (!calling_) return false;
  DBusError error;
  dbus_error_init(&error);
  const bool owned = dbus_bus_name_has_owner(static_cast<DBusConnection*>(calling_), name.c_str(), &error);
  dbus_error_free(&error);
  return owned;
}

bool StatusWatcher::call_item(const std::string& item, const char* method, int x, int y) {
  if (!calling_) return false;
  DBusMessage* call =
      dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
  dbus_int32_t at_x = x, at_y = y;
  dbus_message_append_args(call, DBUS_TYPE_INT32, &at_x, DBUS_TYPE_INT32, &at_y, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(static_cast<DBusConnection*>(calling_), call, 5000, &error);
  dbus_message_unref(call);
  const bool done = reply != nullptr;
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&error);
  return done;
}

std::string StatusWatcher::tooltip_title(const std::string& item) {
  if (!calling_) return "";
  DBusMessage* call = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem",
                                                   "org.freedesktop.DBus.Properties", "Get");
  const char* interface = "org.kde.StatusNotifierItem";
  const char* name = "ToolTip";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(static_cast<DBusConnection*>(calling_), call, 5000, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
  // Any failed call leaves the title empty.
  if (!reply) return "";
  std::string title;
  // A variant of (icon name, icon pixmaps, title, text).
  DBusMessageIter args, variant, fields;
  if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
      dbus_message_iter_recurse(&variant, &fields);
      // Steps past the icon name and pixmaps to the third field. If the struct is shorter, the
      // type reads as invalid and the title stays empty.
      for (int i = 0; i < 2; ++i) dbus_message_iter_next(&fields);
      if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&fields, &text);
        title = text ? text : "";
      }
    }
  }
  dbus_message_unref(reply);
  return title;
}

}  // namespace desktop_test
