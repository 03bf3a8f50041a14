// The scanners that read the directories' answers: their exact matching rules decide
// which value a station gets.
#include "radio/radio_text_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Unreserved ASCII (letters, digits, "-._~") stays, and a space becomes "+". Everything else is
// percent-encoded, byte by byte, from its UTF-8 form with upper-case hex. So "é" gives %C3%A9,
// U+1F3B5 gives four bytes, and "%41" becomes "%2541" rather than passing as already encoded.
TEST(UrlEncode, KeepsUnreservedCharactersAndEncodesTheRestAsUtf8) {
  struct Case {
    std::wstring text;
    std::wstring encoded;
  };
  const Case cases[] = {
      {L"", L""},
      {L"Jazz & Blues", L"Jazz+%26+Blues"},
      {L"caf\u00e9", L"caf%C3%A9"},
      {L"AZaz09-._~", L"AZaz09-._~"},
      {L"  ", L"++"},
      {L"a+b/c?d=e#f", L"a%2Bb%2Fc%3Fd%3De%23f"},
      {L"\u65e5\u672c", L"%E6%97%A5%E6%9C%AC"},
      {L"\U0001F3B5", L"%F0%9F%8E%B5"},
      {L"%41", L"%2541"},
      {L"line\nend\t", L"line%0Aend%09"},
  };
  // The message copies each wide character into a char, which reads correctly only for the ASCII
  // rows.
  for (const Case& c : cases) EXPECT_EQ(url_encode(c.text), c.encoded) << std::string(c.text.begin(), c.text.end());
}

// One row shape serves both string and value readers: the name for the message, the JSON text, the
// key and the expected raw result.
struct FieldCase {
  const char* name;
  std::wstring json;
  std::wstring key;
  std::wstring value;
};

TEST(JsonStringField, TakesTheRawTextOfTheFirstMatchingString) {
  const FieldCase cases[] = {
      {"plain", LR"({"name":"Radio One","url":"x"})", L"name", L"Radio One"},
      {"escapes stay", LR"({"name":"A \"B"})", L"name", LR"(A \"B)"},
      {"slash and unicode escapes stay", LR"({"url":"http:\/\/a\u0041"})", L"url", LR"(http:\/\/a\u0041)"},
      {"blank after the colon misses", LR"({"name": "Radio"})", L"name", L""},
      {"a number is no string", LR"({"name":42})", L"name", L""},
      {"first occurrence wins", LR"({"name":"outer","inner":{"name":"inner"}})", L"name", L"outer"},
      {"nested first wins too", LR"({"inner":{"name":"inner"},"name":"outer"})", L"name", L"inner"},
      {"empty value", LR"({"name":"","x":"y"})", L"name", L""},
      {"unterminated runs to the end", LR"({"name":"cut off)", L"name", L"cut off"},
      {"key is case-sensitive", LR"({"Name":"Radio"})", L"name", L""},
      {"key must be whole", LR"({"nickname":"Radio"})", L"name", L""},
      {"absent", LR"({"other":"x"})", L"name", L""},
      {"escaped backslash before the quote ends nothing", LR"({"name":"a\\","next":"b"})", L"name",
       LR"(a\\",)"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(json_string_field(c.json, c.key), c.value) << c.name;
}

// Blanks and tabs after the colon are skipped. A quoted value gives its content. Otherwise the
// text runs up to the next comma or closing bracket or brace, or to the end. Trailing blanks and a
// line feed stay in the result.
TEST(JsonValueField, TakesAStringOrTheTextUpToTheNextSeparator) {
  const FieldCase cases[] = {
      {"number then comma", LR"({"id":42,"name":"x"})", L"id", L"42"},
      {"last member keeps its line feed", L"{\"id\":42\n}", L"id", L"42\n"},
      {"blanks and tabs before the value", L"{\"id\": \t42}", L"id", L"42"},
      {"string value", LR"({"id":"abc-1","x":1})", L"id", L"abc-1"},
      {"string after blanks", LR"({"id":  "abc"})", L"id", L"abc"},
      {"in an array", LR"([{"x":[1,2],"id":7]])", L"id", L"7"},
      {"literal", LR"({"id":null})", L"id", L"null"},
      {"to the end", LR"({"id":123)", L"id", L"123"},
      {"nothing after the colon", LR"({"id":)", L"id", L""},
      {"only blanks after the colon", L"{\"id\":  ", L"id", L""},
      {"absent", LR"({"ids":1})", L"id", L""},
      {"trailing blanks stay", LR"({"id":42 ,"x":1})", L"id", L"42 "},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(json_value_field(c.json, c.key), c.value) << c.name;
}

// Blanks, tabs and line ends before the number are skipped, and a sign is taken. Digits are read
// until the first non-digit, so "96kbps" gives 96 and "12.9" gives 12. Values beyond the 32-bit
// range clamp to INT32_MAX or INT32_MIN. A quote, a literal or an absent key gives 0.
TEST(JsonIntField, ReadsALeadingDecimalAndSaturates) {
  struct Case {
    const char* name;
    std::wstring json;
    int32_t value;
  };
  const Case cases[] = {
      {"plain", LR"({"bitrate":128,"x":1})", 128},
      {"blanks and tabs", L"{\"bitrate\": \t128}", 128},
      {"line end before the number", L"{\"bitrate\":\n128}", 128},
      {"negative", LR"({"bitrate":-5})", -5},
      {"plus sign", LR"({"bitrate":+7})", 7},
      {"quoted number", LR"({"bitrate":"128"})", 0},
      {"null", LR"({"bitrate":null})", 0},
      {"boolean", LR"({"bitrate":true})", 0},
      {"digits then letters", LR"({"bitrate":96kbps})", 96},
      {"fraction cut", LR"({"bitrate":12.9})", 12},
      {"too large", LR"({"bitrate":99999999999999999999})", INT32_MAX},
      {"too small", LR"({"bitrate":-99999999999})", INT32_MIN},
      {"largest", LR"({"bitrate":2147483647})", INT32_MAX},
      {"smallest", LR"({"bitrate":-2147483648})", INT32_MIN},
      {"absent", LR"({"bit":1})", 0},
      {"first occurrence", LR"({"bitrate":64,"bitrate":128})", 64},
  };
  for (const Case& c : cases) EXPECT_EQ(json_int_field(c.json, L"bitrate"), c.value) << c.name;
}

// Only outermost objects are returned, nested ones inside their parent. Braces inside strings,
// even after an escaped quote, do not count. An object or string left open at the end yields
// nothing more. Text between objects, even a stray "}", is skipped.
TEST(NextJsonObject, WalksTopLevelObjectsOnly) {
  struct Case {
    const char* name;
    std::wstring json;
    std::vector<std::wstring> objects;
  };
  const Case cases[] = {
      {"three flat objects", LR"([{"a":1},{"b":2},{"c":3}])", {LR"({"a":1})", LR"({"b":2})", LR"({"c":3})"}},
      {"nested object returned with its outer one", LR"([{"a":{"b":{"c":1}}},{"d":2}])",
       {LR"({"a":{"b":{"c":1}}})", LR"({"d":2})"}},
      {"brace inside a string", LR"([{"name":"a } b { c"},{"x":1}])", {LR"({"name":"a } b { c"})", LR"({"x":1})"}},
      {"escaped quote inside a string", LR"([{"name":"a \" } b"}])", {LR"({"name":"a \" } b"})"}},
      {"cut off inside an object", LR"([{"a":1},{"b":{"c":2})", {LR"({"a":1})"}},
      {"cut off inside a string", LR"([{"a":"}])", {}},
      {"no object", LR"([1,2,3])", {}},
      {"empty", L"", {}},
      {"text between objects", LR"(x{"a":1}y}z{"b":2})", {LR"({"a":1})", LR"({"b":2})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> found;
    size_t at = 0;
    while (std::optional<JsonObject> o = next_json_object(c.json, at)) {
      // Checks that `next` is the index just past the object's closing brace, so the text is
      // exactly the characters ending there.
      EXPECT_EQ(c.json.substr(o->next - o->text.size(), o->text.size()), o->text);
      found.push_back(o->text);
      // Each search starts where the previous object ended, which is how callers walk an array.
      at = o->next;
    }
    EXPECT_EQ(found, c.objects);
  }
}

TEST(NextJsonObject, StartsAtTheGivenPosition) {
  const std::wstring json = LR"([{"a":1},{"b":2}])";
  // Starting at index 2 skips the first object's opening brace. The stray "}" at index 7 is then
  // passed over, and the second object is found.
  const std::optional<JsonObject> second = next_json_object(json, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, LR"({"b":2})");
  // `next` points at the final "]", one past the second object's "}".
  EXPECT_EQ(second->next, json.size() - 1);
  EXPECT_FALSE(next_json_object(json, second->next));
  // A start beyond the end gives no object rather than failing.
  EXPECT_FALSE(next_json_object(json, json.size() + 5));
}

// The match is plain text on `name="`, so "subtext=" satisfies "text" when it comes first. Names
// are case-sensitive, and only double quotes are read. An unclosed value gives "". Entity
// references such as &amp; are returned undecoded.
TEST(QuotedAttributeValue, TakesTheFirstMatchRawAndUnchecked) {
  struct Case {
    const char* name;
    std::wstring element;
    std::wstring attribute;
    std::wstring value;
  };
  const Case cases[] = {
      {"plain", LR"(<outline type="audio" text="Jazz" URL="http://a/?id=1&amp;b=2"/>)", L"URL",
       L"http://a/?id=1&amp;b=2"},
      {"missing", LR"(<outline type="audio" text="Jazz"/>)", L"URL", L""},
      {"tail of a longer name that comes first", LR"(<outline subtext="Sub" text="Main"/>)", L"text", L"Sub"},
      {"the longer name later does not matter", LR"(<outline text="Main" subtext="Sub"/>)", L"text", L"Main"},
      {"case-sensitive", LR"(<outline url="x" URL="y"/>)", L"URL", L"y"},
      {"no closing quote", LR"(<outline text="open)", L"text", L""},
      {"single quotes are not read", LR"(<outline text='x'/>)", L"text", L""},
      {"empty value", LR"(<outline text="" URL="u"/>)", L"text", L""},
      {"references stay", LR"(<outline text="Rock &amp; Roll &#39;"/>)", L"text", L"Rock &amp; Roll &#39;"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_attribute_value(c.element, c.attribute), c.value) << c.name;
}

}  // namespace
