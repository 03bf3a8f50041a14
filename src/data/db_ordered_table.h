// Radio favourites and podcast subscriptions share one ordering: alphabetical until the
// user saves an order (sort_order 1, 2, ...), after which new rows go to the end.
#pragma once

#include <string>
#include <vector>

// The value a new row's sort_order takes, as a sub-select over `table`.
std::string db_next_sort_order(const char* table);

// Numbers the rows of `ids` 1, 2, ... in their order. Each row commits by itself; a row
// that fails keeps its old place.
bool db_save_order(const char* table, const std::vector<int>& ids);

template <class Record>
bool db_save_order_of(const char* table, const std::vector<Record>& records) {
  std::vector<int> ids;
  ids.reserve(records.size());
  for (const Record& record : records) ids.push_back(record.id);
  return db_save_order(table, ids);
}

// Back to alphabetical order.
bool db_reset_order(const char* table);
