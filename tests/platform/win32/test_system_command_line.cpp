// The command line: what GetCommandLineW builds must parse back, with the Windows
// rules, into exactly the arguments the program was given.
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the array ends in null after count entries and that LocalFree releases it, and
// returns the arguments as strings. A null array fails the test and yields an empty list.
std::vector<std::wstring> parse(LPCWSTR line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  EXPECT_NE(argv, nullptr);
  std::vector<std::wstring> args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return args;
}

TEST(SystemCommandLine, ArgumentsSurviveTheRoundTrip) {
  // Each case is an argv given to the process. The built line must split back into the same
  // strings, covering spaces, empty arguments, embedded quotes, backslash runs before quotes,
  // whitespace, shell characters and non-ASCII UTF-8.
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/sorvelin"},
      {"/opt/My Player/sorvelin", "a b", "plain"},
      {"prog", ""},
      {"prog", "", "", "x"},
      {"prog", "say \"hi\""},
      {"prog", "\"", "\"\"", "a\"b c\"d"},
      {"prog", "C:\\dir\\", "a dir\\", "a dir\\\\"},
      {"prog", "\\\"", "\\\\\"", "x\\\\y", "\\"},
      {"prog", "tab\there", "new\nline", "  lead and trail  "},
      {"prog", "--url=http://h/p?a=1&b=2|c", "$HOME", "*.mp3"},
      {"prog", "Ünïcödé", "日本語 ファイル.mp3", "\xF0\x9F\x98\x80"},
  };
  for (const auto& args : cases) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // Replaces the process arguments, so GetCommandLineW reflects this case's argv.
    win32::set_process_arguments(int(argv.size()), argv.data());
    std::vector<std::wstring> expected;
    // Arguments are given as UTF-8 and compared as wide strings.
    for (const auto& a : args) expected.push_back(win32::utf8_to_wstring(a));
    const std::wstring line = GetCommandLineW();
    EXPECT_EQ(parse(line.c_str()), expected) << "command line: " << win32::wstring_to_utf8(line);
  }
}

TEST(SystemCommandLine, ParsesWithTheWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  };
  // Backslashes are literal unless a quote follows. 2n backslashes before a quote give n, and the
  // quote toggles quoting. 2n+1 give n and a literal quote. Inside quotes, a doubled quote gives
  // one quote.
  const Case cases[] = {
      {L"prog \"a b\" c", {L"prog", L"a b", L"c"}},
      {L"prog   a\t b ", {L"prog", L"a", L"b"}},
      {L"prog a\\\\b", {L"prog", L"a\\\\b"}},           // no quote after: kept
      {L"prog a\\\\\\\"b", {L"prog", L"a\\\"b"}},       // 3 + quote: one and a quote
      {L"prog \"ab\\\\\" c", {L"prog", L"ab\\", L"c"}},  // 2 + quote: one, quote closes
      {L"prog \"\"", {L"prog", L""}},
      {L"prog \"a\"\"b\"", {L"prog", L"a\"b"}},
      {L"prog a\"b c\"d e", {L"prog", L"ab cd", L"e"}},
      {L"\"C:\\Program Files\\p.exe\" x", {L"C:\\Program Files\\p.exe", L"x"}},
      {L"C:\\dir\\p.exe \"x", {L"C:\\dir\\p.exe", L"x"}},  // open quote runs to the end
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.line), c.args) << win32::wstring_to_utf8(c.line);
}

TEST(SystemCommandLine, EmptyLineGivesTheProgram) {
  // An empty line yields one argument, the program's own path as GetModuleFileNameW reports it.
  const auto args = parse(L"");
  ASSERT_EQ(args.size(), 1u);
  wchar_t path[4096];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, 4096), 0u);
  EXPECT_EQ(args[0], path);
}

}  // namespace
