// Podcast subscriptions, one per feed, ordered as the radio favourites are.
#include "data/database.h"
#include "data/db_ordered_table.h"
#include "data/db_statement.h"

namespace {
// Passed to the ordering helpers, which build their SQL around this name.
constexpr const char* kTable = "podcast_subscriptions";
}  // namespace

// The sort order is a sub-select inside the same INSERT. After a saved order of 1 to 4 the new
// feed gets 5; with no saved order it gets 0 and sorts by name.
int db_podcast_subscription_insert(const std::wstring& name, const std::wstring& feed_url,
                                   const std::wstring& image_url) {
  // A feed already subscribed breaks the UNIQUE constraint and fails like any error.
  DbStatement statement(("INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated, sort_order) "
                         "VALUES (?, ?, ?, ?, " +
                         db_next_sort_order(kTable) + ");")
                            .c_str());
  if (!statement) return -1;
  statement.bind_text(1, name);
  statement.bind_text(2, feed_url);
  statement.bind_text(3, image_url);  // empty, never NULL
  statement.bind_int64(4, db_now());
  // The new row's id, or -1 when the database is closed, the insert fails or the feed is already
  // subscribed.
  return statement.step_done() ? db_last_insert_id() : -1;
}

bool db_podcast_subscription_delete(int id) {
  DbStatement statement("DELETE FROM podcast_subscriptions WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, id);
  return statement.step_done();
}

// Stamps last_updated with db_now(), so tests that set the clock control the stored time.
bool db_podcast_subscription_touch(int id) {
  DbStatement statement("UPDATE podcast_subscriptions SET last_updated = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int64(1, db_now());
  statement.bind_int(2, id);
  return statement.step_done();
}

std::vector<PodcastSubscription> db_podcast_subscriptions_load() {
  std::vector<PodcastSubscription> subscriptions;
  // Saved positions decide the order. Rows that share a sort_order, as all do at 0 before any
  // save, fall back to their names, ignoring ASCII case.
  DbStatement statement(
      "SELECT id, name, feed_url, image_url, last_updated, sort_order FROM podcast_subscriptions ORDER BY "
      "sort_order ASC, name COLLATE NOCASE ASC;");
  if (!statement) return subscriptions;
  while (statement.step() == SQLITE_ROW) {
    PodcastSubscription subscription;
    subscription.id = statement.column_int(0);
    subscription.name = statement.column_text(1);
    subscription.feed_url = statement.column_text(2);
    subscription.image_url = statement.column_text(3);
    subscription.last_updated = statement.column_int64(4);
    subscription.sort_order = statement.column_int(5);
    subscriptions.push_back(std::move(subscription));
  }
  return subscriptions;
}

// Numbers the subscriptions 1, 2, ... in the vector's order, using only each one's id.
bool db_podcast_subscriptions_save_order(const std::vector<PodcastSubscription>& subscriptions) {
  return db_save_order_of(kTable, subscriptions);
}

// Puts every row back to 0, after which names alone order the list and new feeds also get 0.
bool db_podcast_subscriptions_reset_order() { return db_reset_order(kTable); }
