// Favourites and subscriptions keep one ordering rule: alphabetical (ASCII letters
// folded) until the user saves an order, new rows at the end of a saved order, and a
// reset back to alphabetical. Every case runs against both tables.
#include "database_fixture.h"

#include <utility>

namespace {

using Names = std::vector<std::wstring>;

// One of the two ordered tables, seen by id and name.
struct OrderedTable {
  // Shown by PrintTo and used as the instance name, so a failure says which table it came from.
  const char* name;
  // The SQL table name, used to empty the table before each case.
  const char* table;
  // Returns the new row's id; every insert in the test must give a value above 0.
  int (*insert)(const std::wstring& name);
  // The rows as (id, name) pairs in the order the table lists them, which is the order each case
  // checks.
  std::vector<std::pair<int, std::wstring>> (*load)();
  // Takes the ids in the wanted order; the wrappers below put each id into an otherwise empty
  // record, and the vector's order is the order saved.
  bool (*save_order)(const std::vector<int>& ids);
  bool (*reset_order)();
};

// Each entry adapts one table's functions to the shape above, so every case runs the same way on
// both tables.
const OrderedTable kTables[] = {
    {"RadioFavorites", "radio_favorites",
     [](const std::wstring& name) { return db_radio_favorite_insert(name, L"http://127.0.0.1/" + name); },
     [] {
       std::vector<std::pair<int, std::wstring>> rows;
       for (const RadioFavorite& f : db_radio_favorites_load()) rows.emplace_back(f.id, f.name);
       return rows;
     },
     [](const std::vector<int>& ids) {
       std::vector<RadioFavorite> order;
       for (int id : ids) order.emplace_back().id = id;
       return db_radio_favorites_save_order(order);
     },
     db_radio_favorites_reset_order},
    {"PodcastSubscriptions", "podcast_subscriptions",
     [](const std::wstring& name) {
       // The feed URL is built from the name, so the rows of a case never share a feed; a shared
       // feed would be refused, as the last test shows.
       return db_podcast_subscription_insert(name, L"http://127.0.0.1/" + name + L".xml", L"");
     },
     [] {
       std::vector<std::pair<int, std::wstring>> rows;
       for (const PodcastSubscription& s : db_podcast_subscriptions_load()) rows.emplace_back(s.id, s.name);
       return rows;
     },
     [](const std::vector<int>& ids) {
       std::vector<PodcastSubscription> order;
       for (int id : ids) order.emplace_back().id = id;
       return db_podcast_subscriptions_save_order(order);
     },
     db_podcast_subscriptions_reset_order},
};

// One scenario, applied in field order: insert first, save saved_order if it is not empty, insert
// later, reset if asked, insert after_reset, then compare the loaded names with expected.
struct OrderCase {
  const char* name;
  Names first;          // added before anything else
  Names saved_order;    // saved as the manual order when not empty
  Names later;          // added after that
  bool reset;
  Names after_reset;    // added after the reset
  Names expected;
};

// In the first case Zulu comes before Écho and élan: only ASCII letters are folded, so É and é
// sort after every ASCII letter, and É before é.
const OrderCase kCases[] = {
    {"alphabetical with only ASCII letters folded",
     {L"charlie", L"Bravo", L"\u00e9lan", L"alpha", L"Zulu", L"\u00c9cho"}, {}, {}, false, {},
     {L"alpha", L"Bravo", L"charlie", L"Zulu", L"\u00c9cho", L"\u00e9lan"}},
    {"a new one takes its alphabetical place", {L"Delta", L"bravo"}, {}, {L"Charlie", L"alpha"}, false, {},
     {L"alpha", L"bravo", L"Charlie", L"Delta"}},
    {"new ones go to the end of a saved order", {L"alpha", L"bravo", L"charlie"}, {L"charlie", L"alpha", L"bravo"},
     {L"aardvark", L"Zulu"}, false, {}, {L"charlie", L"alpha", L"bravo", L"aardvark", L"Zulu"}},
    {"a saved order of one is a manual order too", {L"bravo"}, {L"bravo"}, {L"alpha"}, false, {},
     {L"bravo", L"alpha"}},
    {"a reset brings back alphabetical order, for new ones too", {L"alpha", L"bravo", L"charlie"},
     {L"charlie", L"alpha", L"bravo"}, {L"delta"}, true, {L"Beta"},
     {L"alpha", L"Beta", L"bravo", L"charlie", L"delta"}},
};

void PrintTo(const OrderedTable& table, std::ostream* out) { *out << table.name; }

// Parameterised by OrderedTable, so each TEST_P runs once for each kTables entry.
class OrderedTables : public db_test::OpenDatabaseTest, public testing::WithParamInterface<OrderedTable> {};

// Drops the ids so the loaded rows can be compared with a case's name lists.
Names names_of(const std::vector<std::pair<int, std::wstring>>& rows) {
  Names names;
  for (const auto& row : rows) names.push_back(row.second);
  return names;
}

TEST_P(OrderedTables, KeepTheOrderingRule) {
  const OrderedTable& table = GetParam();
  // The cases run in turn on one database for each table.
  for (const OrderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's rows, so each case starts from an empty table.
    raw().exec(std::string("DELETE FROM ") + table.table + ";");
    for (const std::wstring& name : c.first) ASSERT_GT(table.insert(name), 0);
    if (!c.saved_order.empty()) {
      std::vector<int> ids;
      const auto rows = table.load();
      // Names are matched to ids through the loaded rows; names are unique within a case, so each
      // name gives exactly one id.
      for (const std::wstring& name : c.saved_order)
        for (const auto& row : rows)
          if (row.second == name) ids.push_back(row.first);
      ASSERT_TRUE(table.save_order(ids));
      // The saved order must show at once, before any later insert.
      EXPECT_EQ(names_of(table.load()), c.saved_order);
    }
    // With a saved order, these go to the end in insertion order: aardvark and Zulu follow
    // charlie, alpha, bravo.
    for (const std::wstring& name : c.later) ASSERT_GT(table.insert(name), 0);
    if (c.reset) {
      // After the reset, every row sorts alphabetically again, even ones added later: Beta lands
      // between alpha and bravo.
      ASSERT_TRUE(table.reset_order());
    }
    for (const std::wstring& name : c.after_reset) ASSERT_GT(table.insert(name), 0);
    EXPECT_EQ(names_of(table.load()), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTables, OrderedTables, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<OrderedTable>& info) { return std::string(info.param.name); });

class PodcastSubscriptions : public db_test::OpenDatabaseTest {};

TEST_F(PodcastSubscriptions, ASecondSubscriptionToAFeedIsRefusedAndChangesNothing) {
  ASSERT_GT(db_podcast_subscription_insert(L"One", L"http://127.0.0.1/feed.xml", L"http://127.0.0.1/1.png"), 0);
  ASSERT_GT(db_podcast_subscription_insert(L"Two", L"http://127.0.0.1/other.xml", L""), 0);
  // The whole table is captured, so any row the refused insert added or changed would show.
  const db_test::Rows before = raw().rows("SELECT * FROM podcast_subscriptions ORDER BY id;");
  // Same feed URL as One; -1 is the refusal.
  EXPECT_EQ(db_podcast_subscription_insert(L"Again", L"http://127.0.0.1/feed.xml", L""), -1);
  EXPECT_EQ(raw().rows("SELECT * FROM podcast_subscriptions ORDER BY id;"), before);
  // A different feed still goes in.
  EXPECT_GT(db_podcast_subscription_insert(L"Again", L"http://127.0.0.1/feed.xml?page=2", L""), 0);
}

}  // namespace
