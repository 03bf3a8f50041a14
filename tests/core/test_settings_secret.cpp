// The API key: kept in the desktop's secret service with only a reference in the file,
// a plain key still read, and kept as it is when no service takes it.
#include "core/settings.h"
#include "platform/secret/secret_store.h"
#include "settings_test_support.h"

#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using settings_test::read_file;
using settings_test::saved_value;
using settings_test::write_file;

const char kPlainKey[] = "AIzaSyPlainKeyFromAnOldSettingsFile";

// The library binds to the first session bus it meets, so a process has one session:
// started by the first test that needs it, ended when the tests are over.
struct SharedSession {
  settings_test::PrivateSession session;
  std::string folder;
  settings_test::SessionKind kind = settings_test::SessionKind::BusOnly;
  std::string failure;
  bool started = false;
};

SharedSession& shared_session() {
  static SharedSession shared;
  return shared;
}

class SessionEnvironment : public testing::Environment {
 public:
  void TearDown() override {
    SharedSession& shared = shared_session();
    shared.session.stop();
    if (!shared.folder.empty()) {
      std::error_code error;
      std::filesystem::remove_all(shared.folder, error);
    }
  }
};
testing::Environment* const g_session_environment = testing::AddGlobalTestEnvironment(new SessionEnvironment);

// Empty when the session runs as asked; else why not.
std::string use_session(settings_test::SessionKind kind) {
  SharedSession& shared = shared_session();
  if (!shared.started) {
    shared.started = true;
    shared.kind = kind;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-bus-XXXXXX";
    if (!mkdtemp(pattern.data())) return shared.failure = "no folder for the session";
    shared.folder = pattern;
    shared.failure = shared.session.start(shared.folder, kind);
    if (!shared.failure.empty()) shared.session.stop();
  } else if (shared.kind != kind) {
    return "this process already has a session of the other kind (run each test on its own, as ctest does)";
  }
  if (shared.failure.empty()) {
    setenv("DBUS_SESSION_BUS_ADDRESS", shared.session.address().c_str(), 1);
  }
  return shared.failure;
}

class SettingsSecret : public settings_test::SettingsTest {
 protected:
  std::string stored_key() const { return saved_value(portable_ini(), "YouTube", "ApiKey"); }
};

// The item a reference names, looked up the way any other program would find it.
std::string secret_of(const std::string& reference) {
  const std::string prefix = "secret-service:";
  if (reference.rfind(prefix, 0) != 0) return "<no reference>";
  std::string secret;
  const auto result = secret_store::lookup(
      "org.sorvelin.Sorvelin.Setting",
      {{"setting", "YouTube/ApiKey"}, {"reference", reference.substr(prefix.size())}}, &secret);
  if (result == secret_store::SecretResult::NotFound) return "<not found>";
  if (result == secret_store::SecretResult::Unavailable) return "<unavailable>";
  return secret;
}

TEST_F(SettingsSecret, KeyIsKeptInTheSecretServiceAndOnlyReferencedInTheFile) {
  const std::string why = use_session(settings_test::SessionKind::SecretService);
  if (!why.empty()) GTEST_SKIP() << "no secret service: " << why;

  // A plain key from an older file is read as it is, then moved into the store.
  write_file(portable_ini(), std::string("[YouTube]\nApiKey=") + kPlainKey + "\n");
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_youtube_api_key), kPlainKey);
  save_settings();
  const std::string reference = stored_key();
  EXPECT_EQ(read_file(portable_ini()).find(kPlainKey), std::string::npos);
  EXPECT_EQ(secret_of(reference), kPlainKey);

  g_youtube_api_key.clear();
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_youtube_api_key), kPlainKey);
  save_settings();
  EXPECT_EQ(stored_key(), reference);

  // A new key replaces the stored one under the same reference.
  g_youtube_api_key = L"AIzaSyTheNewKey";
  save_settings();
  EXPECT_EQ(stored_key(), reference);
  EXPECT_EQ(secret_of(reference), "AIzaSyTheNewKey");
  EXPECT_EQ(read_file(portable_ini()).find("AIzaSyTheNewKey"), std::string::npos);

  // Clearing the key removes the stored secret too.
  g_youtube_api_key.clear();
  save_settings();
  EXPECT_EQ(stored_key(), "");
  EXPECT_EQ(secret_of(reference), "<not found>");
  load_settings();
  EXPECT_EQ(g_youtube_api_key, L"");
}

TEST_F(SettingsSecret, EachSettingsFileHasItsOwnStoredKey) {
  const std::string why = use_session(settings_test::SessionKind::SecretService);
  if (!why.empty()) GTEST_SKIP() << "no secret service: " << why;
  load_settings();
  g_youtube_api_key = L"portable key";
  save_settings();
  write_file(bin_ + "installed.txt", "");
  load_settings();
  EXPECT_EQ(g_youtube_api_key, L"");
  g_youtube_api_key = L"installed key";
  save_settings();
  EXPECT_NE(saved_value(installed_ini(), "YouTube", "ApiKey"), stored_key());
  std::filesystem::remove(bin_ + "installed.txt");
  load_settings();
  EXPECT_EQ(g_youtube_api_key, L"portable key");
}

// Sessions in which no store takes the key: none at all, a bus without a keyring, and a
// keyring that is announced but never answers.
struct MissingStore {
  const char* name;
  bool bus;
  settings_test::SessionKind kind;
};

const MissingStore kMissingStores[] = {
    {"NoSessionBus", false, settings_test::SessionKind::BusOnly},
    {"BusWithoutKeyring", true, settings_test::SessionKind::BusOnly},
    {"KeyringThatNeverAnswers", true, settings_test::SessionKind::SilentSecretService},
};

void PrintTo(const MissingStore& store, std::ostream* out) { *out << store.name; }

class WithoutAStore : public SettingsSecret, public testing::WithParamInterface<MissingStore> {
 protected:
  void SetUp() override {
    SettingsSecret::SetUp();
    if (GetParam().bus) {
      const std::string why = use_session(GetParam().kind);
      if (!why.empty()) GTEST_SKIP() << "no private session bus: " << why;
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      unsetenv("DISPLAY");  // nothing to start a bus for
    }
  }

  // A save as the window's close makes it; the seconds it took.
  double timed_save() {
    const auto start = std::chrono::steady_clock::now();
    save_settings();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_P(WithoutAStore, TheFileKeepsThePlainKeyAndTheSaveDoesNotWaitForTheStore) {
  write_file(portable_ini(), std::string("[YouTube]\nApiKey=") + kPlainKey + "\n");
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_youtube_api_key), kPlainKey);
  EXPECT_LT(timed_save(), 1.0);
  EXPECT_EQ(stored_key(), kPlainKey);
  g_youtube_api_key.clear();
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_youtube_api_key), kPlainKey);

  // A key typed this run is not dropped either, and a second save does not ask again.
  g_youtube_api_key = L"AIzaSyTypedWithoutAStore";
  EXPECT_LT(timed_save(), 1.0);
  EXPECT_EQ(stored_key(), "AIzaSyTypedWithoutAStore");
  EXPECT_LT(timed_save(), 0.5);
  EXPECT_EQ(stored_key(), "AIzaSyTypedWithoutAStore");

  // A reference stored while a service ran is kept through a run without one.
  write_file(portable_ini(), "[YouTube]\nApiKey=secret-service:0123456789abcdef\n");
  load_settings();
  EXPECT_EQ(g_youtube_api_key, L"");
  EXPECT_LT(timed_save(), 1.0);
  EXPECT_EQ(stored_key(), "secret-service:0123456789abcdef");
}

INSTANTIATE_TEST_SUITE_P(Sessions, WithoutAStore, testing::ValuesIn(kMissingStores),
                         [](const testing::TestParamInfo<MissingStore>& info) { return std::string(info.param.name); });

}  // namespace
