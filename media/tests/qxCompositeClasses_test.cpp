/*
 * Checks the text form of a composite track: writing it, reading it back, and the limits on what
 * is accepted. A text is a GUID followed by INI sections whose line ends and backslashes are
 * escaped, so that a whole track fits in one string and can even serve as the file name of an item
 * in another track. Tests build a TCompositeParams, turn it into text with GetParamStr and load
 * that into a second object with SetParamStr. Others cover volume envelopes, from parsing to the
 * gain segments made by Format. Times are in milliseconds and volumes in thousandths, 1000 being
 * full level.
 */
#include "media/qxCompositeClasses.h"

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "storage/qxIni.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Texts start with exactly this spelling; lower case or braces are not recognised.
const std::u16string kGuid = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";

// The text after the GUID with "|" for each two-character line end.
std::u16string Lines(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'|') {
      out += u"\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A 60 s track with one item that fades from full level to silence over its 30 s.
TRef<TCompositeParams> OneItemTrack() {
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->Duration = 60000;
  TCompositeItem* item = params->Add(u"a.mp3", 0);
  item->BeginTime = 0;
  item->Duration = 30000;
  TVolumeParams* envelope = item->AddVolumeParams();
  envelope->AddPoint(0, 1000);
  envelope->AddPoint(30000, 0);
  return params;
}

// Pins the format down to the character, since stored texts depend on it. In [Vol_0_0_1] the
// numbers are item, envelope and point; key 0 holds the time and key 1 the volume.
TEST(CompositeText, WritesTheExactText) {
  TRef<TCompositeParams> params = OneItemTrack();
  const std::u16string text = params->GetParamStr();
  EXPECT_EQ(text,
            kGuid + Lines(u"[Main]|Duration=60000|[0]|FileName=a.mp3|TimeLine=0|BeginTime=0|Duration=30000|"
                          u"FadeCount=1|[Vol_0_0_0]|0=0|1=1000|[Vol_0_0_1]|0=30000|1=0|"));

  TRef<TCompositeParams> back = New<TCompositeParams>();
  ASSERT_TRUE(back->SetParamStr(text));
  EXPECT_EQ(back->Duration, 60000);
  ASSERT_EQ(back->GetCount(), 1);
  const TCompositeItem* item = back->GetItem(0);
  EXPECT_EQ(item->FileName, u"a.mp3");
  EXPECT_EQ(item->Duration, 30000);
  // The text has no Reverse key, and its absence reads as false.
  EXPECT_FALSE(item->Reverse);
  ASSERT_EQ(item->Envelopes->GetCount(), 1);
  const TVolumeParams* e = item->Envelopes->GetItem(0);
  ASSERT_EQ(e->GetCount(), 2);
  EXPECT_EQ(e->GetPoint(1)->Time, 30000);
  EXPECT_EQ(e->GetPoint(1)->Volume, 0);
  // Writing what was read must give the same text again, so loading and saving do not change a
  // track.
  EXPECT_EQ(back->GetParamStr(), text);
}

// Main envelopes use the same layout as those of an item, with MainVolume in place of the item's
// number.
TEST(CompositeText, ReverseMainEnvelopesAndEscapes) {
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->Duration = 5000;
  TCompositeItem* a = params->Add(u"dir\\back.wav", 100);
  a->Duration = 1000;
  a->Reverse = true;
  params->Add(u"fore.wav", 200)->Duration = 1000;
  TVolumeParams* main = params->AddVolumeParams();
  main->AddPoint(0, 500);
  const std::u16string text = params->GetParamStr();
  // Backslashes doubled; "Reverse" only for the reversed item.
  EXPECT_NE(text.find(u"FileName=dir\\\\back.wav"), std::u16string::npos);
  EXPECT_NE(text.find(u"Reverse=1"), std::u16string::npos);
  // The search begins at section [1], so the key of the first item does not count.
  EXPECT_EQ(text.find(u"Reverse=", text.find(u"[1]")), std::u16string::npos);
  EXPECT_NE(text.find(Lines(u"[MainVolume]|FadeCount=1|")), std::u16string::npos);
  EXPECT_NE(text.find(Lines(u"[Vol_MainVolume_0_0]|0=0|1=500|")), std::u16string::npos);

  TRef<TCompositeParams> back = New<TCompositeParams>();
  ASSERT_TRUE(back->SetParamStr(text));
  ASSERT_EQ(back->GetCount(), 2);
  EXPECT_EQ(back->GetItem(0)->FileName, u"dir\\back.wav");
  EXPECT_TRUE(back->GetItem(0)->Reverse);
  EXPECT_FALSE(back->GetItem(1)->Reverse);
  ASSERT_NE(back->GetMainEnvelopes(), nullptr);
  EXPECT_EQ(back->GetMainEnvelopes()->GetItem(0)->GetFirstVolume(), 500);

  // An item that is no longer reversed loses the key when saved over the old tree.
  TRef<TIniFile> ini = New<TIniFile>();
  // Both saves go to the same tree. The second one has to remove the key written by the first, as
  // merely leaving it out would keep the old value.
  back->GetItem(0)->SaveToIni(ini.Get(), 0, 0);
  back->GetItem(0)->Reverse = false;
  back->GetItem(0)->SaveToIni(ini.Get(), 0, 0);
  EXPECT_EQ(ini->ReadString(u"0", u"Reverse", u"none"), u"none");
}

// Compares two ways to the same text: GetParamStr, and an INI tree filled by SaveToIni and then
// saved in escaped form. They have to agree in order and escaping as well as in content.
TEST(CompositeText, TextMatchesTheTreeForm) {
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->Duration = 9000;
  // Twelve items bring in section numbers of two digits.
  for (int32_t i = 0; i < 12; ++i) {
    TCompositeItem* item = params->Add(u"dir\\t" + IntToStr(i) + u".wav", uint32_t(i * 700));
    item->BeginTime = i * 3;
    item->Duration = 1000 + i;
    item->Reverse = i % 3 == 0;
    // Items have 0, 1 or 2 envelopes in turn, and envelope e has e + 2 points. Item 11, for
    // example, has one with 2 points and one with 3.
    for (int32_t e = 0; e < i % 3; ++e) {
      TVolumeParams* envelope = item->AddVolumeParams();
      for (int32_t p = 0; p <= e + 1; ++p) envelope->AddPoint(p * 100, 1000 - p * 10);
    }
    // Temporary envelopes of a prepared item are not part of the text.
    if (i == 5) item->Envelopes->Format(item->Duration);
  }
  params->AddVolumeParams()->AddPoint(0, 700);
  // The tree that SaveToIni fills, saved in the escaped single-value form.
  TRef<TIniFile> ini = New<TIniFile>();
  // The Main section is filled by hand and added first, because the text starts with it; items and
  // main envelopes follow in that order.
  TRef<TIniSection> main = New<TIniSection>(false);
  main->SetName(u"Main");
  ini->Add(main);
  main->GetIdent(u"Duration")->SetInt(params->Duration);
  for (int32_t i = 0; i < params->GetCount(); ++i) params->GetItem(i)->SaveToIni(ini.Get(), i, 0);
  params->GetMainEnvelopes()->SaveToIni(ini.Get(), u"MainVolume");
  TByteString tree;
  ASSERT_TRUE(ini->SaveToValueString(tree));
  // The tree's value has no GUID of its own, so it is put in front before comparing.
  EXPECT_EQ(params->GetParamStr(), std::u16string(kGuid) + UTF8ToWideStringB(tree.Bytes(), 0, tree.GetLen()));
}

// Only the beginning of the text decides: the bare GUID is enough, and what follows it is not
// examined.
TEST(CompositeText, IsCompositeName) {
  struct TCase {
    std::u16string Text;
    bool Want;
  };
  const TCase cases[] = {
      {kGuid, true},
      {kGuid + u"[Main]", true},
      {u"9213ab40-17bb-458f-9c4c-1806f44beb65", false},
      {u"{" + kGuid + u"}", false},
      {u"", false},
      {u"x" + kGuid, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsCompositeName(c.Text), c.Want) << test::Utf8(c.Text);
}

// Texts joined end to end load as one track. Durations add up, and the items of a later segment
// move back by the time of the segments before it.
TEST(CompositeText, SegmentsFollowEachOther) {
  TRef<TCompositeParams> one = New<TCompositeParams>();
  one->Duration = 60000;
  one->Add(u"first.wav", 0)->Duration = 1000;
  TRef<TCompositeParams> two = New<TCompositeParams>();
  two->Duration = 60000;
  two->Add(u"second.wav", 0)->Duration = 1000;
  TRef<TCompositeParams> joint = New<TCompositeParams>();
  ASSERT_TRUE(joint->SetParamStr(one->GetParamStr() + two->GetParamStr()));
  EXPECT_EQ(joint->Duration, 120000);
  ASSERT_EQ(joint->GetCount(), 2);
  EXPECT_EQ(joint->GetItem(0)->TimeLine, 0);
  EXPECT_EQ(joint->GetItem(1)->FileName, u"second.wav");
  // The second item was at 0 in its own track and moves by the first track's 60000 ms.
  EXPECT_EQ(joint->GetItem(1)->TimeLine, 60000);
  // A segment that does not load (a backslash before "x") adds nothing; the others still count.
  ASSERT_TRUE(
      joint->SetParamStr(one->GetParamStr() + kGuid + u"[Main]\\nDuration=5\\x" + two->GetParamStr()));
  // Loading replaces what the object held, or there would be four items by now. The broken
  // segment's 5 ms are left out too, otherwise the sum would be 120005.
  EXPECT_EQ(joint->Duration, 120000);
  EXPECT_EQ(joint->GetCount(), 2);
}

// GUIDs inside a file name must not be taken for the start of a new segment. The outer text holds
// several of them, yet it has to split in two places only, at the outer tracks.
TEST(CompositeText, NestedTextsStayWhole) {
  // An item whose file is itself a track of two texts one after the other.
  TRef<TCompositeParams> a = New<TCompositeParams>();
  a->Duration = 100;
  a->Add(u"a.wav", 0)->Duration = 100;
  TRef<TCompositeParams> b = New<TCompositeParams>();
  b->Duration = 100;
  b->Add(u"b\\x.wav", 0)->Duration = 100;
  // Escaping is applied once per level: the backslash in b\x.wav is doubled here and becomes four
  // in the outer text. Undoing one level too many would leave \x, which does not load.
  const std::u16string nested = a->GetParamStr() + b->GetParamStr();
  TRef<TCompositeParams> outer = New<TCompositeParams>();
  outer->Duration = 1000;
  outer->Add(nested, 10)->Duration = 200;
  outer->Add(u"c.wav", 500)->Duration = 100;
  TRef<TCompositeParams> next = New<TCompositeParams>();
  next->Duration = 1000;
  next->Add(nested, 0)->Duration = 200;

  TRef<TCompositeParams> back = New<TCompositeParams>();
  ASSERT_TRUE(back->SetParamStr(outer->GetParamStr() + next->GetParamStr()));
  EXPECT_EQ(back->Duration, 2000);
  ASSERT_EQ(back->GetCount(), 3);
  EXPECT_EQ(back->GetItem(0)->FileName, nested);
  EXPECT_EQ(back->GetItem(1)->FileName, u"c.wav");
  EXPECT_EQ(back->GetItem(2)->FileName, nested);
  // Position 0 in its own track plus the 1000 ms of the outer track before it.
  EXPECT_EQ(back->GetItem(2)->TimeLine, 1000);
  TRef<TCompositeParams> inner = New<TCompositeParams>();
  // The file name that came back is a complete text again, and its two tracks of 100 ms add up to
  // 200.
  ASSERT_TRUE(inner->SetParamStr(back->GetItem(0)->FileName));
  EXPECT_EQ(inner->Duration, 200);
  ASSERT_EQ(inner->GetCount(), 2);
  EXPECT_EQ(inner->GetItem(1)->FileName, u"b\\x.wav");
}

// Shows how far reading gets with damaged input. The result is true in the rows that end with at
// least one item and a duration above 0; a false result can still leave items behind, as the rows
// without a usable duration show.
TEST(CompositeText, BadTexts) {
  struct TCase {
    const char* Name;
    std::u16string Text;
    bool Want;
    int32_t Items;
  };
  const std::u16string item0 = Lines(u"[0]|FileName=a.wav|Duration=10|");
  const std::u16string item1 = Lines(u"[1]|FileName=b.wav|Duration=10|");
  // Items are read in number order and the first bad one stops the list, so later good ones are
  // not reached. In the last row 99999 envelopes fit the budget, but 99999 + 2 = 100001 does not,
  // so item 2 is refused and item 3 is never read.
  const TCase cases[] = {
      {"text before the GUID", u"x" + kGuid + Lines(u"[Main]|Duration=10|") + item0, false, 0},
      {"no GUID", Lines(u"[Main]|Duration=10|") + item0, false, 0},
      {"bad escape", kGuid + Lines(u"[Main]|Duration=10|") + item0 + u"\\q", false, 0},
      {"no items", kGuid + Lines(u"[Main]|Duration=10|"), false, 0},
      {"duration 0", kGuid + Lines(u"[Main]|Duration=0|") + item0, false, 1},
      {"no duration", kGuid + item0, false, 1},
      {"missing file name ends the list", kGuid + Lines(u"[Main]|Duration=10|[0]|Duration=5|") + item1, false,
       0},
      {"fade count too large ends the list",
       kGuid + Lines(u"[Main]|Duration=10|") + item0 +
           Lines(u"[1]|FileName=b.wav|FadeCount=1000001|[2]|FileName=c|"),
       true, 1},
      {"fade count negative ends the list",
       kGuid + Lines(u"[Main]|Duration=10|") + item0 + Lines(u"[1]|FileName=b.wav|FadeCount=-1|"), true, 1},
      {"fade count 0", kGuid + Lines(u"[Main]|Duration=10|[0]|FileName=a.wav|FadeCount=0|"), true, 1},
      // A track holds at most 100000 envelopes in all: the item that would pass that ends the list.
      {"envelopes past the track's budget",
       kGuid + Lines(u"[Main]|Duration=10|[0]|FileName=a.wav|FadeCount=0|"
                     u"[1]|FileName=b.wav|FadeCount=99999|[2]|FileName=c|"
                     u"FadeCount=2|[3]|FileName=d|"),
       true, 2},
  };
  for (const TCase& c : cases) {
    TRef<TCompositeParams> params = New<TCompositeParams>();
    EXPECT_EQ(params->SetParamStr(c.Text), c.Want) << c.Name;
    EXPECT_EQ(params->GetCount(), c.Items) << c.Name;
    if (params->GetCount() > 0) {
      // The first item has a fade count of 0 or none at all in the rows that keep it.
      EXPECT_EQ(params->GetItem(0)->Envelopes->GetCount(), 0) << c.Name;
    }
    if (params->GetCount() > 1) {
      // Just the budget row keeps two items. Its envelopes have no point sections and still count
      // in full.
      EXPECT_EQ(params->GetItem(1)->Envelopes->GetCount(), 99999) << c.Name;
    }
  }
}

// A volume of -1 ends the points of its envelope but not the reading of the next one. Volume 0 is
// an ordinary point, as the second envelope shows.
TEST(CompositeText, EnvelopePointsEndAtANegativeVolume) {
  const std::u16string text =
      kGuid +
      Lines(
          u"[Main]|Duration=10|[0]|FileName=a.wav|FadeCount=2|[Vol_0_0_0]|0=0|1=100|[Vol_0_0_1]|0=5|1=-1|"
          u"[Vol_0_0_2]|0=9|1=300|[Vol_0_1_0]|0=1|1=0|");
  TRef<TCompositeParams> params = New<TCompositeParams>();
  ASSERT_TRUE(params->SetParamStr(text));
  const TVolumeParamsList* envelopes = params->GetItem(0)->Envelopes.Get();
  ASSERT_EQ(envelopes->GetCount(), 2);
  EXPECT_EQ(envelopes->GetItem(0)->GetCount(), 1);  // the point after -1 is not reached
  EXPECT_EQ(envelopes->GetItem(1)->GetCount(), 1);
  EXPECT_EQ(envelopes->GetItem(1)->GetPoint(0)->Volume, 0);
}

// Parses pairs of position and gain, where the position is in frames at 44100 Hz and 65536 is full
// level: 44100:32768 becomes 1000 ms and volume 500.
TEST(CompositeText, EnvelopeFromText) {
  struct TCase {
    const char* Name;
    int32_t Duration;
    std::u16string Text;
    int32_t Offset;
    std::vector<std::pair<int32_t, int32_t>> Want;
  };
  // A pair past the item's end is replaced by an interpolated point at the end: from 1000 at 0 to
  // 500 at 1000 ms gives 750 at 500 ms, and later pairs are ignored. The offset is taken off the
  // time, 1000 - 500 = 500. A second point at the same time moves on by 1 ms. A piece without a
  // colon is skipped, while a number that cannot be read counts as 0.
  const TCase cases[] = {
      {"inside", 2000, u"0:65536,44100:32768", 0, {{0, 1000}, {1000, 500}}},
      {"closed at the end", 500, u"0:65536,44100:32768", 0, {{0, 1000}, {500, 750}}},
      {"equal positions step on", 5000, u"44100:65536,44100:0", 0, {{1000, 1000}, {1001, 0}}},
      {"offset", 2000, u"44100:65536", 500, {{500, 1000}}},
      {"pieces without colon and bad numbers",
       2000,
       u"junk, 22050:x ,44100:65536",
       0,
       {{500, 0}, {1000, 1000}}},
      {"nothing after closing", 100, u"0:0,44100:65536,88200:0", 0, {{0, 0}, {100, 100}}},
      {"no pairs", 100, u"", 0, {}},
  };
  for (const TCase& c : cases) {
    TRef<TCompositeItem> item = New<TCompositeItem>();
    item->Duration = c.Duration;
    item->AddStringVolumeParams(c.Text, c.Offset);
    if (c.Want.empty()) {
      // A text without pairs adds no envelope at all, not an empty one.
      EXPECT_EQ(item->Envelopes->GetCount(), 0) << c.Name;
      continue;
    }
    ASSERT_EQ(item->Envelopes->GetCount(), 1) << c.Name;
    const TVolumeParams* e = item->Envelopes->GetItem(0);
    ASSERT_EQ(e->GetCount(), int32_t(c.Want.size())) << c.Name;
    for (size_t i = 0; i < c.Want.size(); ++i) {
      EXPECT_EQ(e->GetPoint(int32_t(i))->Time, c.Want[i].first) << c.Name << " point " << i;
      EXPECT_EQ(e->GetPoint(int32_t(i))->Volume, c.Want[i].second) << c.Name << " point " << i;
    }
  }
}

TEST(CompositeText, PointListsAndItemEditing) {
  TRef<TCompositeParams> params = OneItemTrack();
  // The argument divides the volume, so 1000 turns thousandths into a gain of 1.0 and 1 leaves
  // them as they are. Times stay in milliseconds.
  const TDynFloatPointArray gains = params->GetItem(0)->Envelopes->GetItem(0)->GetVolumePointList(1000);
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_FLOAT_EQ(gains[0].Y, 1.0f);
  EXPECT_FLOAT_EQ(gains[1].X, 30000.0f);
  EXPECT_FLOAT_EQ(params->GetItem(0)->Envelopes->GetItem(0)->GetVolumePointList(1)[0].Y, 1000.0f);
  // An envelope without points counts as full level, not as silence.
  EXPECT_EQ(New<TVolumeParams>()->GetFirstVolume(), 1000);

  TCompositeItem* second = params->Add(u"b.wav", 5);
  EXPECT_EQ(params->GetCount(), 2);
  params->DeleteItem(second);
  EXPECT_EQ(params->GetCount(), 1);
  TRef<TCompositeItem> stranger = New<TCompositeItem>();
  // An item that is not in the list is ignored.
  params->DeleteItem(stranger.Get());
  EXPECT_EQ(params->GetCount(), 1);
  params->Clear(true);
  EXPECT_EQ(params->GetCount(), 0);
  // Clear removes the items but keeps the duration.
  EXPECT_EQ(params->GetParamStr(), kGuid + Lines(u"[Main]|Duration=60000|"));
}

// Format turns points into segments that carry the volume and byte position of their end, with the
// slope leading there. SetVolume and GetDelta then pick the segment for a byte position and set
// the gain that GetGain returns.
TEST(CompositeText, PreparedEnvelopes) {
  TRef<TVolumeParams> e = New<TVolumeParams>();
  e->AddPoint(0, 1000);
  e->AddPoint(1000, 0);
  e->AddPoint(1000, 500);  // of two points at one time the later one holds
  // The argument is the length in milliseconds; the last segment ends there, at 2000 * 176.4 =
  // 352800 bytes.
  e->Format(2000);
  const auto& segments = e->GetPrepared();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]->BytePos, 0);
  EXPECT_TRUE(segments[0]->Constant);
  EXPECT_EQ(segments[1]->BytePos, 176400);
  EXPECT_DOUBLE_EQ(segments[1]->Volume, 0.5);
  // The ramp goes from 1.0 to 0.5 over one second, which is 44100 frames.
  EXPECT_DOUBLE_EQ(segments[1]->Slope, -0.5 / 44100);  // per frame
  EXPECT_EQ(segments[2]->BytePos, 352800);
  EXPECT_TRUE(segments[2]->Constant);
  EXPECT_TRUE(segments[2]->Last);
  e->SetVolume(88200);  // half way down the ramp
  // Byte 88200 is 500 ms, half of the way from 1.0 down to 0.5.
  EXPECT_NEAR(e->GetGain(), 0.75, 1e-9);
  EXPECT_FALSE(e->GetUnity());
  e->SetVolume(400000);
  // Past the end at byte 352800 the gain is 0, not the last volume.
  EXPECT_EQ(e->GetGain(), 0);
  bool last = false;
  bool constant = false;
  EXPECT_DOUBLE_EQ(e->GetDelta(1000, last, constant), -0.5 / 44100);
  EXPECT_FALSE(last);
  EXPECT_FALSE(constant);
  e->GetDelta(400000, last, constant);
  EXPECT_TRUE(last);
  e->GetDelta(-1, last, constant);
  // GetDelta moves the gain as well as returning the slope: it was 0 after the SetVolume above. A
  // position before the start gives the first point's volume.
  EXPECT_DOUBLE_EQ(e->GetGain(), 1.0);
  EXPECT_TRUE(e->GetUnity());

  // The list's own fade envelope is temporary and never saved.
  TRef<TVolumeParamsList> list = New<TVolumeParamsList>(true);
  list->Add()->AddPoint(0, 500);
  // Adds a second envelope for the list's own fade, so the count goes from 1 to 2.
  list->Format(1000);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_TRUE(list->GetItem(1)->GetTemporary());
  list->SetVolume(88200);
  // At 500 ms the fade is at full level, which leaves the 0.5 of the first envelope.
  EXPECT_NEAR(list->GetVolume(), 0.5, 1e-9);
  TRef<TIniFile> ini = New<TIniFile>();
  list->SaveToIni(ini.Get(), u"0");
  // Saving takes the temporary envelope out of the list, so the list has to be formatted again
  // before its fade can be used.
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(ini->ReadInteger(u"0", u"FadeCount", -1), 1);
}

// Inputs the fuzz target found; each must read quickly and write a text that reads back the same.
TEST(CompositeText, FuzzRegressions) {
  for (const char* name : {"composite_many_main_envelopes.txt"}) {
    const std::string bytes = test::FileContent(std::string(ORV_TEST_DATA_DIR) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    TRef<TCompositeParams> params = New<TCompositeParams>();
    // The result is not checked, since an input from the fuzzer may well be refused. Decoding is
    // lenient because its bytes need not be valid UTF-8.
    params->SetParamStr(
        DecodeUTF8Lenient(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
    // There is no list of main envelopes until one is needed, hence the check for null. The budget
    // of 100000 covers main and item envelopes together.
    int64_t envelopes = params->GetMainEnvelopes() ? params->GetMainEnvelopes()->GetCount() : 0;
    for (int32_t i = 0; i < params->GetCount(); ++i) envelopes += params->GetItem(i)->Envelopes->GetCount();
    EXPECT_LE(envelopes, 100000) << name;
    const std::u16string text = params->GetParamStr();
    TRef<TCompositeParams> again = New<TCompositeParams>();
    again->SetParamStr(text);
    // The input itself may be written differently, so the comparison starts from the first text
    // written.
    EXPECT_EQ(again->GetParamStr(), text) << name;
  }
}

TEST(CompositeText, MediaInfoAndLog) {
  TRef<TCompositeParams> params = OneItemTrack();
  // The two times differ so that the log line shows which one comes first.
  params->GetItem(0)->TimeLine = 250;
  params->GetItem(0)->BeginTime = 40;
  TMediaInfo info{};
  params->GetMediaInfo(info);
  EXPECT_EQ(info.MediaType, mtComposite);
  EXPECT_EQ(info.Duration, 60000);
  // 44100 frames of 4 bytes each.
  EXPECT_EQ(info.Format.nAvgBytesPerSec, 176400u);
  // The capture must exist before Log is called, because Log writes to standard output.
  test::TStdOutCapture out;
  params->Log();
  // The first line gives the number of items; items are numbered from 1 here, but from 0 in the
  // text form.
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"CompositeParams: 1", "item1 (250,  40)  a.mp3"}));
}

}  // namespace
}  // namespace orv
