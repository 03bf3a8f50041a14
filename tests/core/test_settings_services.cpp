// The [Services] section: where each online service is, read at start; an address that
// is not http or https is refused; a save leaves the section as the user wrote it.
#include "core/settings.h"
#include "core/settings_services.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace {

using settings_test::read_file;
using settings_test::write_file;

class SettingsServices : public settings_test::SettingsTest {};

TEST_F(SettingsServices, MissingKeysMeanThePublicServices) {
  write_file(portable_ini(), "[Playback]\nVolume=40\n");
  load_settings();
  EXPECT_EQ(service_base(OnlineService::radio_browser), L"https://all.api.radio-browser.info");
  EXPECT_EQ(service_base(OnlineService::tunein), L"http://opml.radiotime.com");
  EXPECT_EQ(service_base(OnlineService::iheart), L"https://api.iheart.com");
  EXPECT_EQ(service_base(OnlineService::itunes), L"https://itunes.apple.com");
  EXPECT_EQ(service_base(OnlineService::youtube_api), L"https://www.googleapis.com");
  EXPECT_EQ(service_base(OnlineService::youtube_web), L"https://www.youtube.com");
  EXPECT_EQ(service_base(OnlineService::github_api), L"https://api.github.com");
  EXPECT_EQ(service_base(OnlineService::github_web), L"https://github.com");
}

TEST_F(SettingsServices, EachKeyIsTakenWhenItIsAnHttpOrHttpsBase) {
  struct Case {
    std::string written;
    std::wstring taken;  // empty: refused, the public service stays
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", L"http://127.0.0.1:8080"},
      {"https://radio.example.org", L"https://radio.example.org"},
      {"HTTPS://Radio.Example.org:443/", L"https://Radio.Example.org:443"},
      {"http://[::1]:9000", L"http://[::1]:9000"},
      {"http://localhost", L"http://localhost"},
      {"ftp://127.0.0.1", L""},
      {"file:///etc/passwd", L""},
      {"127.0.0.1:8080", L""},
      {"http://", L""},
      {"http://host/path", L""},
      {"http://host?x=1", L""},
      {"http://user@host", L""},
      {"http://host:", L""},
      {"http://host:0", L""},
      {"http://host:65536", L""},
      {"http://host:80a", L""},
      {"http://ho st", L""},
      {"http://[::1", L""},
      {"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    write_file(portable_ini(), "[Services]\nRadioBrowser=" + c.written + "\nTuneIn=" + c.written +
                                   "\niHeart=" + c.written + "\niTunes=" + c.written +
                                   "\nYouTubeApi=" + c.written + "\nYouTubeWeb=" + c.written +
                                   "\nGitHubApi=" + c.written + "\nGitHubWeb=" + c.written + "\n");
    load_settings();
    EXPECT_EQ(service_base(OnlineService::radio_browser),
              c.taken.empty() ? L"https://all.api.radio-browser.info" : c.taken);
    EXPECT_EQ(service_base(OnlineService::tunein), c.taken.empty() ? L"http://opml.radiotime.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::iheart), c.taken.empty() ? L"https://api.iheart.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::itunes), c.taken.empty() ? L"https://itunes.apple.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::youtube_api), c.taken.empty() ? L"https://www.googleapis.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::youtube_web), c.taken.empty() ? L"https://www.youtube.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::github_api), c.taken.empty() ? L"https://api.github.com" : c.taken);
    EXPECT_EQ(service_base(OnlineService::github_web), c.taken.empty() ? L"https://github.com" : c.taken);
  }
}

TEST_F(SettingsServices, KeysAreIndependentAndASaveKeepsTheSectionAsWritten) {
  const std::string section =
      "[Services]\n"
      "; local mirrors\n"
      "RadioBrowser=http://127.0.0.1:8001\n"
      "TuneIn=gopher://nowhere\n"
      "iTunes=http://127.0.0.1:8004\n";
  write_file(portable_ini(), "[Playback]\nVolume=40\n" + section + "[Custom]\nFoo=bar\n");
  load_settings();
  EXPECT_EQ(service_base(OnlineService::radio_browser), L"http://127.0.0.1:8001");
  EXPECT_EQ(service_base(OnlineService::tunein), L"http://opml.radiotime.com");
  EXPECT_EQ(service_base(OnlineService::iheart), L"https://api.iheart.com");
  EXPECT_EQ(service_base(OnlineService::itunes), L"http://127.0.0.1:8004");
  g_volume = 0.8f;
  save_settings();
  const std::string after = read_file(portable_ini());
  EXPECT_NE(after.find(section), std::string::npos) << after;
  EXPECT_NE(after.find("[Custom]\nFoo=bar\n"), std::string::npos);
  EXPECT_EQ(settings_test::saved_value(portable_ini(), "Playback", "Volume"), "80");
}

}  // namespace
