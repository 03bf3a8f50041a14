// A folder of the test's own with the executable's place and the user's data folder in
// it, the database opened there as the program opens it, and a second connection on
// the same file to look at what was written or to set up rows behind the program's back.
#pragma once

#include "core/settings.h"
#include "data/database.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace db_test {

using Rows = std::vector<std::vector<std::string>>;

// Its own connection on a database file.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~RawDatabase() { sqlite3_close(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  bool exec(const std::string& sql) {
    char* error = nullptr;
    const bool done = db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!done) ADD_FAILURE() << sql << ": " << (error ? error : "no database");
    sqlite3_free(error);
    return done;
  }
  // Every value as text; NULL as "NULL".
  Rows rows(const std::string& sql) {
    Rows result;
    sqlite3_stmt* statement = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (db_ ? sqlite3_errmsg(db_) : "no database");
      return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      result.push_back(row);
    }
    sqlite3_finalize(statement);
    return result;
  }
  // The first value of the first row; "" when there is none.
  std::string value(const std::string& sql) {
    const Rows r = rows(sql);
    return r.empty() || r[0].empty() ? std::string() : r[0][0];
  }

 private:
  sqlite3* db_ = nullptr;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// A portable copy in root/bin/, the user's data folder at root/data; nothing opened yet.
class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-db-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    bin_ = root_ + "/bin/";
    data_ = root_ + "/data";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(data_);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    set_module_path_for_tests(win32::utf8_to_wstring(bin_ + "sorvelin"));
  }
  void TearDown() override {
    db_close();
    set_module_path_for_tests(L"");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string portable_db() const { return bin_ + "Sorvelin.db"; }
  std::string installed_db() const { return data_ + "/Sorvelin/Sorvelin.db"; }

  std::string root_, bin_, data_;
};

// The same with the database open beside the executable.
class OpenDatabaseTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_TRUE(db_open());
  }
  RawDatabase raw() const { return RawDatabase(portable_db()); }
};

}  // namespace db_test
