// Text conversion between UTF-8 (and the Western code pages) and wide text.
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+FFFD, expected wherever input does not decode.
const wchar_t kBad = wchar_t(0xFFFD);

// Converts with a size query first, as Windows callers do.
bool to_wide(UINT code_page, DWORD flags, const std::string& bytes, std::wstring& out) {
  // Size query with no buffer. A result of 0 means failure, since no case here passes empty input.
  const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), int(bytes.size()),
                                         nullptr, 0);
  if (needed == 0) return false;
  // Filled with # so that any slot the second call leaves unwritten shows in the comparison.
  out.assign(size_t(needed), L'#');
  const int written = MultiByteToWideChar(code_page, flags, bytes.data(), int(bytes.size()),
                                          out.data(), needed);
  EXPECT_EQ(written, needed);
  return written == needed;
}

TEST(SystemText, Utf8ToWide) {
  struct Case {
    std::string bytes;
    std::wstring lenient;  // with flags 0
    bool valid;
  };
  // A sequence cut short at the end gives one U+FFFD in all, but an overlong form, an encoded
  // surrogate or a value above U+10FFFF gives one per byte. A stray continuation byte gives one,
  // and decoding resumes after it. A four-byte character becomes a single wchar_t here.
  const std::vector<Case> cases = {
      {"abc", L"abc", true},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9", true},
      {"\xE2\x82\xAC", L"\u20AC", true},
      {"\xF0\x9F\x98\x80!", std::wstring{wchar_t(0x1F600), L'!'}, true},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},  // NUL inside is text
      {"\xC3\x28", std::wstring{kBad, L'('}, false},
      {"ab\xE2\x82", std::wstring{L'a', L'b', kBad}, false},  // cut short at the end
      {"\xFF", std::wstring{kBad}, false},
      {"\xC0\xAF", std::wstring{kBad, kBad}, false},          // overlong '/'
      {"\xED\xA0\x80", std::wstring{kBad, kBad, kBad}, false},  // an encoded surrogate
      {"\xF4\x90\x80\x80", std::wstring(4, kBad), false},      // above U+10FFFF
      {"\x80x", std::wstring{kBad, L'x'}, false},
  };
  for (const auto& c : cases) {
    std::wstring out;
    ASSERT_TRUE(to_wide(CP_UTF8, 0, c.bytes, out));
    EXPECT_EQ(out, c.lenient);
    // CP_ACP decodes as UTF-8, with the same result.
    ASSERT_TRUE(to_wide(CP_ACP, 0, c.bytes, out));
    EXPECT_EQ(out, c.lenient);
    SetLastError(0);
    // MB_ERR_INVALID_CHARS makes any invalid input fail the whole call instead of being replaced.
    const bool strict = to_wide(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, out);
    EXPECT_EQ(strict, c.valid);
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
    EXPECT_EQ(win32::utf8_to_wstring(c.bytes), c.lenient);
  }
}

// A path's bytes survive the trip through wide text whatever they are; what is shown
// of them has U+FFFD where they do not decode.
TEST(SystemText, PathBytesGoThroughWideTextUnchanged) {
  struct Case {
    std::string bytes;
    std::wstring wide;
    std::wstring shown;
  };
  // A byte b that does not decode becomes the lone low surrogate 0xDC00 + b, so \xE9 becomes
  // 0xDCE9. wstring_to_utf8 turns each such unit back into its byte, and display_text shows it as
  // U+FFFD.
  const wchar_t e9 = wchar_t(0xDCE9);
  // Only bytes that fail to decode are escaped, one unit per byte, even for a sequence cut short
  // at the end, where the lenient decoder gives a single U+FFFD. A valid character before a stray
  // byte is kept whole.
  const std::vector<Case> cases = {
      {"/music/caf\xC3\xA9.wav", L"/music/caf\u00E9.wav", L"/music/caf\u00E9.wav"},
      {"/music/caf\xE9.wav", std::wstring(L"/music/caf") + e9 + L".wav", L"/music/caf\uFFFD.wav"},
      {"\xE9\xE9", std::wstring{e9, e9}, std::wstring{kBad, kBad}},
      {"\xC3(", std::wstring{wchar_t(0xDCC3), L'('}, std::wstring{kBad, L'('}},
      {"ab\xE2\x82", std::wstring{L'a', L'b', wchar_t(0xDCE2), wchar_t(0xDC82)}, std::wstring{L'a', L'b', kBad, kBad}},
      {"\xED\xB3\xA9", std::wstring{wchar_t(0xDCED), wchar_t(0xDCB3), wchar_t(0xDCA9)}, std::wstring(3, kBad)},
      {"\xC0\xAF", std::wstring{wchar_t(0xDCC0), wchar_t(0xDCAF)}, std::wstring(2, kBad)},
      {"\xF0\x9F\x8E\xB5\x80", std::wstring{wchar_t(0x1F3B5), wchar_t(0xDC80)}, std::wstring{wchar_t(0x1F3B5), kBad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::wstring wide = win32::path_to_wstring(c.bytes);
    EXPECT_EQ(wide, c.wide);
    EXPECT_EQ(win32::wstring_to_utf8(wide), c.bytes);
    EXPECT_EQ(win32::display_text(wide), c.shown);
    // The hand-off's UTF-16 carries them as they are.
    const std::u16string units = win32::to_utf16(wide);
    EXPECT_EQ(win32::from_utf16(units.data(), units.size()), wide);
  }
  // Every byte value, in every position.
  std::string all;
  // Bytes 1 to 255; NUL is left out.
  for (int b = 1; b < 256; ++b) all += char(b);
  // The full range, the range plus its first seven bytes again, and the range with its upper half
  // first, so that each byte meets different neighbours.
  for (const std::string& bytes : {all, all + all.substr(0, 7), all.substr(128) + all.substr(0, 128)})
    EXPECT_EQ(win32::wstring_to_utf8(win32::path_to_wstring(bytes)), bytes);
  // Text that is not a path still decodes with U+FFFD, and what is sent as UTF-8
  // stays valid where the API says so.
  EXPECT_EQ(win32::utf8_to_wstring("caf\xE9"), std::wstring(L"caf") + kBad);
  const std::wstring escaped = win32::path_to_wstring("caf\xE9");
  // The escape units are lone surrogates, so a strict conversion to UTF-8 refuses them and returns
  // 0.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, escaped.c_str(), -1, nullptr, 0, nullptr, nullptr), 0);
}

TEST(SystemText, LengthsAndBuffers) {
  wchar_t buffer[8];
  // -1 counts up to and including the NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, buffer, 8), 3);
  EXPECT_EQ(std::wstring(buffer), L"h\u00E9");
  // A buffer too small fails rather than cutting silently.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, buffer, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Bad arguments.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x4000, "abc", 3, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  char bytes[8];
  // U+00E9 takes two UTF-8 bytes, and the NUL makes 3.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, bytes, 8, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(bytes), "\xC3\xA9");
  // U+20AC needs three bytes, but only two fit.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", 1, bytes, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  BOOL used = FALSE;
  // A default character is refused for CP_UTF8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, bytes, 8, "?", &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(SystemText, WideToUtf8) {
  struct Case {
    std::wstring wide;
    std::string lenient;
    bool valid;
  };
  // wchar_t holds 0x110000 here. That value, and a lone surrogate of either kind, each become the
  // UTF-8 form of U+FFFD in lenient mode and make strict mode fail. An embedded NUL is kept.
  const std::vector<Case> cases = {
      {L"abc", "abc", true},
      {std::wstring{wchar_t(0x1F600)}, "\xF0\x9F\x98\x80", true},
      {std::wstring(L"x\0y", 3), std::string("x\0y", 3), true},
      {std::wstring{L'a', wchar_t(0xD800), L'b'}, "a\xEF\xBF\xBD" "b", false},  // lone surrogate
      {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD", false},
      {std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, c.wide.data(), int(c.wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(size_t(needed), '#');
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.wide.data(), int(c.wide.size()), out.data(),
                                  needed, nullptr, nullptr),
              needed);
    EXPECT_EQ(out, c.lenient);
    EXPECT_EQ(win32::wstring_to_utf8(c.wide), c.lenient);
    const int strict = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.wide.data(),
                                           int(c.wide.size()), nullptr, 0, nullptr, nullptr);
    // In strict mode, with no buffer, the result is nonzero only for valid input.
    EXPECT_EQ(strict != 0, c.valid);
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

TEST(SystemText, WesternCodePage) {
  std::wstring out;
  ASSERT_TRUE(to_wide(CP_WINDOWS_1252, 0, "\x80 \xE9\x9F", out));
  // Windows-1252 maps 0x80 to U+20AC and 0x9F to U+0178, while CP_LATIN1 maps each byte to the
  // code point of the same value.
  EXPECT_EQ(out, L"\u20AC \u00E9\u0178");
  ASSERT_TRUE(to_wide(CP_LATIN1, 0, "\x80\xE9", out));
  EXPECT_EQ(out, L"\u0080\u00E9");

  char bytes[8] = {};
  BOOL used = FALSE;
  EXPECT_EQ(
      WideCharToMultiByte(CP_WINDOWS_1252, 0, L"\u20AC\u00FC", 2, bytes, 8, nullptr, &used), 2);
  EXPECT_EQ(std::string(bytes, 2), "\x80\xFC");
  EXPECT_FALSE(used);
  // A character with no 1252 form becomes '?' and sets used; in the call above both characters
  // exist, so used stays FALSE.
  EXPECT_EQ(WideCharToMultiByte(CP_WINDOWS_1252, 0, L"a\u65E5", 2, bytes, 8, nullptr, &used), 2);
  EXPECT_EQ(std::string(bytes, 2), "a?");
  EXPECT_TRUE(used);
}

TEST(SystemText, Utf16WithSurrogatePairs) {
  // Code points above 0xFFFF are split into surrogate pairs, for example 0x1F600 into 0xD83D
  // 0xDE00 and 0x10FFFF into 0xDBFF 0xDFFF, and from_utf16 joins them back.
  const std::wstring text{L'a', wchar_t(0x1F600), wchar_t(0xE9), wchar_t(0x10FFFF)};
  const std::u16string units = win32::to_utf16(text);
  EXPECT_EQ(units, (std::u16string{u'a', 0xD83D, 0xDE00, 0xE9, 0xDBFF, 0xDFFF}));
  EXPECT_EQ(win32::from_utf16(units.data(), units.size()), text);

  struct Case {
    std::u16string units;
    std::wstring wide;
  };
  // Each surrogate without its partner in the right place becomes one U+FFFD, and the code units
  // around it are kept.
  const std::vector<Case> broken = {
      {{0xD83D}, {kBad}},                       // high surrogate at the end
      {{0xDE00, u'x'}, {kBad, L'x'}},           // low surrogate alone
      {{0xDE00, 0xD83D}, {kBad, kBad}},         // the wrong way round
      {{0xD83D, u'x', 0xDE00}, {kBad, L'x', kBad}},
  };
  for (const auto& c : broken) EXPECT_EQ(win32::from_utf16(c.units.data(), c.units.size()), c.wide);
  // A lone surrogate in wide text also becomes U+FFFD in UTF-16.
  EXPECT_EQ(win32::to_utf16(std::wstring{wchar_t(0xD800)}), std::u16string{0xFFFD});
}

}  // namespace
