// The chapter readers over hand-made blocks: Vorbis CHAPTER fields in their spellings
// and damaged numbers, ID3v2 CHAP frames with each title encoding and broken sizes, and
// the time fields that Jump to Time shares with them.
#include "core/field_scan.h"
#include "playback/chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Expected = std::vector<std::pair<double, std::wstring>>;

std::string list_of(std::initializer_list<std::string> items) {
  std::string out;
  for (const auto& i : items) out += i + '\0';
  return out + '\0';
}

void expect_chapters(const std::vector<Chapter>& got, const Expected& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].start_seconds, expected[i].first) << "chapter " << i;
    EXPECT_EQ(got[i].title, expected[i].second) << "chapter " << i;
  }
}

TEST(VorbisChapters, FieldsGiveNumberedChaptersInNumberOrder) {
  const std::string hundred_digits = "CHAPTER" + std::string(100, '9') + "=10";
  struct Case {
    const char* what;
    std::string list;
    Expected expected;
  } cases[] = {
      {"full times and names",
       list_of({"CHAPTER001=00:00:00.000", "CHAPTER001NAME=Intro", "CHAPTER002=00:05:30.500", "CHAPTER002NAME=Part two"}),
       {{0, L"Intro"}, {330.5, L"Part two"}}},
      {"seconds alone and minutes with seconds, any case",
       list_of({"CHAPTER1=0", "chapter2=90", "Chapter3=1:30", "chapter3name=Third"}),
       {{0, L"Chapter 1"}, {90, L"Chapter 2"}, {90, L"Third"}}},
      {"number 0 ignored, a name without a time dropped",
       list_of({"CHAPTER000=00:00:10.000", "CHAPTER001=5", "CHAPTER005NAME=Lost", "CHAPTERX=3", "CHAPTER=4"}),
       {{5, L"Chapter 1"}}},
      {"number order, not time order",
       list_of({"CHAPTER003=300", "CHAPTER001=0", "CHAPTER002=600"}),
       {{0, L"Chapter 1"}, {600, L"Chapter 2"}, {300, L"Chapter 3"}}},
      {"a later field replaces an earlier one",
       list_of({"CHAPTER002=10", "CHAPTER002NAME=Old", "CHAPTER002=20", "CHAPTER002NAME=New"}),
       {{20, L"New"}}},
      {"other text after the digits, and a time that does not read",
       list_of({"CHAPTER002URL=http://x", "CHAPTER003=soon", "CHAPTER004=12.25"}),
       {{12.25, L"Chapter 4"}}},
      {"UTF-8 names", list_of({"CHAPTER001=1", "CHAPTER001NAME=Caf\xC3\xA9"}), {{1, L"Caf\u00e9"}}},
      {"numbers past their bounds are ignored, not overflowed",
       list_of({hundred_digits, "CHAPTER002=1e300", "CHAPTER003=1:" + std::string(40, '9') + ":1", "CHAPTER004=-20",
                "CHAPTER005=inf", "CHAPTER006=40"}),
       {{40, L"Chapter 6"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_chapters(parse_vorbis_chapters(c.list.data()), c.expected);
  }
  EXPECT_TRUE(parse_vorbis_chapters(nullptr).empty());
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string syncsafe(uint32_t v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
std::string frame(int version, const std::string& id, const std::string& data) {
  return id + (version >= 4 ? syncsafe(uint32_t(data.size())) : be32(uint32_t(data.size()))) + std::string(2, '\0') +
         data;
}
std::string chap(int version, uint32_t start_ms, const std::string& subframes, const std::string& element = "ch") {
  return frame(version, "CHAP",
               element + '\0' + be32(start_ms) + be32(start_ms + 500) + be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + subframes);
}
std::string tit2(int version, const std::string& encoded) { return frame(version, "TIT2", encoded); }
std::string tag(int version, const std::string& frames, char flags = 0) {
  return std::string("ID3") + char(version) + '\0' + flags + syncsafe(uint32_t(frames.size())) + frames;
}

TEST(Id3Chapters, ChapFramesGiveStartsAndTitlesInEveryEncoding) {
  struct Case {
    const char* what;
    int version;
    std::string frames;
    Expected expected;
  } cases[] = {
      {"latin-1, UTF-8 and no title", 3,
       frame(3, "TIT2", std::string("\0Book", 5)) + chap(3, 0, tit2(3, std::string("\0Caf\xE9\0", 6))) +
           chap(3, 330500, tit2(3, "\x03Part two")) + chap(3, 90000, ""),
       {{0, L"Caf\u00e9"}, {330.5, L"Part two"}, {90, L"Chapter 3"}}},
      {"UTF-16 with and without marks, version 4 sizes", 4,
       chap(4, 1000, tit2(4, std::string("\x01\xFF\xFEH\0i\0\0\0", 9))) +
           chap(4, 2000, tit2(4, std::string("\x01\xFE\xFF\0O\0k", 7))) +
           chap(4, 3000, tit2(4, std::string("\x02\xD8\x3C\xDF\xB5", 5))) +
           chap(4, 4000, tit2(4, std::string("\x01" "A", 2))),
       {{1, L"Hi"}, {2, L"Ok"}, {3, L"\U0001F3B5"}, {4, L"Chapter 4"}}},
      {"a short TIT2 is passed over, other sub-frames too", 3,
       chap(3, 5000, frame(3, "TIT3", "\x03sub") + tit2(3, "\x03") + tit2(3, "\x03Second")),
       {{5, L"Second"}}},
      {"an unknown encoding or an empty title gives the default", 3,
       chap(3, 1000, tit2(3, "\x07text")) + chap(3, 2000, tit2(3, std::string("\0\0", 2))),
       {{1, L"Chapter 1"}, {2, L"Chapter 2"}}},
      {"too short for its numbers: skipped", 3, frame(3, "CHAP", std::string("ch\0", 3) + be32(1000)) + chap(3, 7000, ""),
       {{7, L"Chapter 1"}}},
      {"a frame running past the tag ends the walk", 3,
       chap(3, 1000, "") + "CHAP" + be32(5000) + std::string(2, '\0') + "short",
       {{1, L"Chapter 1"}}},
      {"a sub-frame running past its frame ends the title walk", 3,
       chap(3, 1000, "TIT2" + be32(400) + std::string(2, '\0') + "\x03Long"), {{1, L"Chapter 1"}}},
      {"padding ends the walk", 3, chap(3, 1000, "") + std::string(30, '\0') + chap(3, 2000, ""), {{1, L"Chapter 1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string t = tag(c.version, c.frames);
    expect_chapters(parse_id3_chapters(reinterpret_cast<const uint8_t*>(t.data()), t.size(), 0), c.expected);
  }
}

TEST(Id3Chapters, ExtendedHeadersAreSkippedAndDamagedTagsGiveWhatWasComplete) {
  const std::string frames = chap(3, 2500, tit2(3, "\x03One"));
  // Version 3: a plain size of the header's rest; version 4: a syncsafe size of it all.
  const std::string v3 = tag(3, be32(6) + std::string(6, '\0') + frames, 0x40);
  const std::string v4 = tag(4, syncsafe(6) + std::string(2, '\0') + chap(4, 2500, tit2(4, "\x03One")), 0x40);
  for (const std::string* t : {&v3, &v4})
    expect_chapters(parse_id3_chapters(reinterpret_cast<const uint8_t*>(t->data()), t->size(), 0), {{2.5, L"One"}});

  const std::string good = tag(3, frames + chap(3, 4000, ""));
  struct Case {
    const char* what;
    std::string bytes;
    size_t numbered_after;
    Expected expected;
  } cases[] = {
      {"cut short inside the second frame", good.substr(0, good.size() - 3), 0, {{2.5, L"One"}}},
      {"not an ID3 tag", "TAG" + good.substr(3), 0, {}},
      {"an extended header past the end", tag(3, be32(0xFFFFFFF0) + frames, 0x40), 0, {}},
      {"defaults counted after chapters already read", tag(3, chap(3, 1000, "")), 2, {{1, L"Chapter 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_chapters(parse_id3_chapters(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.numbered_after),
                    c.expected);
  }
}

TEST(TimeFields, ReadLikeScanfButRefuseWhatAnIntDoesNotHold) {
  struct Case {
    std::string text;
    bool whole_last;
    ScanStatus status;
    double seconds;
  } cases[] = {
      {"1:02:03", true, ScanStatus::MATCHED, 3723},
      {"2:30", true, ScanStatus::MATCHED, 150},
      {"90.5", true, ScanStatus::MATCHED, 90.5},
      {"1:-5", true, ScanStatus::MATCHED, 55},
      {" 1: 2", true, ScanStatus::MATCHED, 62},
      {"1:30.5", false, ScanStatus::MATCHED, 90.5},
      {"00:05:30.500", false, ScanStatus::MATCHED, 330.5},
      {"1:30.5", true, ScanStatus::MATCHED, 90},  // the decimals are not read by "%d:%d"
      {"abc", true, ScanStatus::MISMATCH, 0},
      {"", false, ScanStatus::MISMATCH, 0},
      {"2147483647", true, ScanStatus::MATCHED, 2147483647.0},
      {"2147483648:00", true, ScanStatus::OUT_OF_RANGE, 0},
      {"1:99999999999999999999", true, ScanStatus::OUT_OF_RANGE, 0},
      {"-2147483649:1:1", true, ScanStatus::OUT_OF_RANGE, 0},
      {"1e999", false, ScanStatus::OUT_OF_RANGE, 0},
      {"nan", false, ScanStatus::OUT_OF_RANGE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TimeFields got = scan_time_fields(c.text, c.whole_last);
    EXPECT_EQ(got.status, c.status);
    EXPECT_DOUBLE_EQ(got.seconds, c.seconds);
  }
}

}  // namespace
