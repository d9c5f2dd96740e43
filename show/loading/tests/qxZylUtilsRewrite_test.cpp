/*
 * Checks the helpers that scan and rewrite a parsed show tree: file references, old slide forms,
 * pasted image indexes, GUIDs, macros, converted videos and GIF animation data. Each test builds a
 * small tree from text with Project, runs the helpers on its sections and reads the idents back
 * from the same tree. Most helpers change the tree in place, so within a test a later call sees
 * what the earlier ones wrote, and the order of calls matters.
 */
#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/tests/GifTestUtils.h"
#include "show/loading/qxZylUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// One call of OnFindFile as the scanner made it. The two flags are the callback's last two
// arguments; the replace flag before them is an output and isn't kept.
struct TSeen {
  std::u16string Path;
  bool ReplaceOnly, MainClip;
};

// Masks, sized text, effect buffers and text that isn't rasterized name no file, so their
// ImageName must not be reported. V points to its clip as {c} while the clip holds {C}: the match
// ignores case, and the clip's clip.mp4 is reported instead of V's own ignored.mp4. V2 names a
// clip that doesn't exist and reports nothing. deep.png lies below a key point, so the scan has to
// go into key points too.
TEST(FileScanner, ReportsFileReferencesOnly) {
  TRef<TIniFile> ini = Project(
      "[Tracks]\nobject C:VideoClip\nClipGUID={C}\nFileName=clip.mp4\nLoadFromDisk=1\nend\n"
      "[S]\n"
      "object M:Image\nImageName=PresetedMask:circle\nend\n"
      "object T:Image\nImageName=textwithsize:12\nend\n"
      "object B:Image\nImageName=buf.jpg\nReplaceWithEffectBuffer=1\nend\n"
      "object photo:Image\nImageName=photo.jpg\n"
      "  object K:KeyPoint\n    object Deep:Image\n    ImageName=deep.png\n    end\n  end\nend\n"
      "object Tx:Text\nImageName=plain.png\nend\n"
      "object Tr:Text\nImageName=raster.png\nRasterize=1\nend\n"
      "object Mu:TMusicItem\nFileName=song.mp3\nend\n"
      "object V:Video\nClipGUID={c}\nImageIndex=1\nFileName=ignored.mp4\nend\n"
      "object V2:Video\nClipGUID={missing}\nend\n"
      "object A:Audio\nFileName=own.wav\nend\n");
  std::vector<TSeen> seen;
  TRef<TZylFileScanner> scanner = New<TZylFileScanner>();
  // The path comes by reference because a callback may replace it. This one copies it and leaves
  // the replace flag alone, so the tree can be scanned again below.
  scanner->OnFindFile = [&](TZylFileScanner*, TIniList*, std::u16string& path, bool&, bool only, bool main) {
    seen.push_back({path, only, main});
  };
  scanner->ScanSection(ini->FindSection(u"S"), ini->FindSection(u"Tracks"), true);
  const TSeen expected[] = {{u"photo.jpg", false, false},  {u"deep.png", false, false},
                            {u"raster.png", false, false}, {u"song.mp3", false, false},
                            {u"clip.mp4", true, true},     {u"own.wav", false, false}};
  // Stops the test on a different count, since the loop below runs over seen and would otherwise
  // index past the end of expected.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Path, expected[i].Path);
    EXPECT_EQ(seen[i].ReplaceOnly, expected[i].ReplaceOnly);
    EXPECT_EQ(seen[i].MainClip, expected[i].MainClip);
  }
  // Without clearing, index 4 would still be the clip record of the first scan. With false as the
  // last argument the same clip is no longer marked replace-only.
  seen.clear();
  scanner->ScanSection(ini->FindSection(u"S"), ini->FindSection(u"Tracks"), false);
  EXPECT_FALSE(seen.at(4).ReplaceOnly);
}

// V has a ClipGUID and also a FileName. With no clip list it is left out altogether instead of
// falling back to x.mp4, and the scan still goes on to P.
TEST(FileScanner, NilClipListIsReportedAndTheClipSkipped) {
  TRef<TIniFile> ini = Project(
      "[S]\nobject V:Video\nClipGUID={C}\nFileName=x.mp4\nend\nobject P:Image\nImageName=p.jpg\nend\n");
  TRef<TZylFileScanner> scanner = New<TZylFileScanner>();
  std::vector<std::u16string> seen;
  scanner->OnFindFile = [&](TZylFileScanner*, TIniList*, std::u16string& path, bool&, bool, bool) {
    seen.push_back(path);
  };
  // The capture has to exist before the scan, because the assertion text is written to standard
  // output while ScanSection runs.
  test::TStdOutCapture out;
  scanner->ScanSection(ini->FindSection(u"S"), nullptr, false);
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(seen, std::vector<std::u16string>{u"p.jpg"});
}

// The first object is called photo, the base name of pics/photo.jpg, so it follows the new file
// and becomes holiday. Mine has a name of its own and keeps it, though its ImageName changes just
// the same.
TEST(FileScanner, ReplacementRenamesObjectsNamedAfterTheFile) {
  TRef<TIniFile> ini = Project(
      "[S]\nobject photo:Image\nImageName=pics/photo.jpg\nend\nobject "
      "Mine:Image\nImageName=photo.jpg\nend\n");
  TRef<TZylFileScanner> scanner = New<TZylFileScanner>();
  scanner->OnFindFile = [](TZylFileScanner*, TIniList*, std::u16string& path, bool& replace, bool, bool) {
    // Both steps belong together: the new path goes back through the reference, and replace tells
    // the scanner to write it.
    path = u"new/holiday.png";
    replace = true;
  };
  TIniSection* s = ini->FindSection(u"S");
  scanner->ScanSection(s, nullptr, false);
  // Taken by position, because the scan has just changed a name that a lookup would have used.
  std::vector<TIniObject*> objs = ChildObjects(s);
  EXPECT_EQ(objs[0]->GetName(), u"holiday");
  EXPECT_EQ(objs[1]->GetName(), u"Mine");
  EXPECT_EQ(GetString(objs[0], u"ImageName", u""), u"new/holiday.png");
  EXPECT_EQ(GetString(objs[1], u"ImageName", u""), u"new/holiday.png");
}

TEST(IdentHelpers, FindReadAndSafeNames) {
  TRef<TIniFile> ini = Project("[S]\na=1\n");
  // A marker address that is compared but never dereferenced. It shows that a failed search leaves
  // the caller's pointer as it was.
  TIniItem* item = reinterpret_cast<TIniItem*>(1);
  EXPECT_FALSE(FindIdentItem(nullptr, u"a", item));
  EXPECT_EQ(item, reinterpret_cast<TIniItem*>(1));
  EXPECT_TRUE(FindIdentItem(ini->FindSection(u"S"), u"a", item));
  // A failed read keeps the old value, so a caller can put its default into the variable first.
  std::u16string v = u"keep";
  EXPECT_FALSE(ReadIdentValue(ini->FindSection(u"S"), u"b", v));
  EXPECT_EQ(v, u"keep");
  EXPECT_TRUE(ReadIdentValue(ini->FindSection(u"S"), u"a", v));
  EXPECT_EQ(v, u"1");
  // Both kinds of slash end the folder part, and only the last extension goes: clip.tar.gz gives
  // clip.tar. For dir/ no name would be left after the slash, so the input comes back whole.
  struct {
    const char16_t *in, *out;
  } names[] = {{u"a/b/photo.jpg", u"photo"},
               {u"c:\\x\\clip.tar.gz", u"clip.tar"},
               {u"plain", u"plain"},
               {u"dir/", u"dir/"}};
  for (const auto& c : names) EXPECT_EQ(FileNameToIniSafeName(c.in), c.out);
}

// ShowPic=0 in A suppresses the picture, and C has no Picture to convert. B has no ShowPic at all,
// which counts as shown, so it is the one that gets an object.
TEST(SlideConverter, OldFormPictureBecomesAnImage) {
  TRef<TIniFile> ini = Project("[A]\nShowPic=0\nPicture=p.jpg\n[B]\nPicture=q.jpg\n[C]\nShowPic=1\n");
  TRef<TZylSlideConverter> conv = New<TZylSlideConverter>();
  conv->ConvertSlide(ini->FindSection(u"A"), false);
  conv->ConvertSlide(ini->FindSection(u"C"), false);
  EXPECT_TRUE(ChildObjects(ini->FindSection(u"A")).empty());
  EXPECT_TRUE(ChildObjects(ini->FindSection(u"C")).empty());
  conv->ConvertSlide(ini->FindSection(u"B"), true);
  std::vector<TIniObject*> objs = ChildObjects(ini->FindSection(u"B"));
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0]->GetName(), u"Image1");
  EXPECT_TRUE(objs[0]->IsEqual(u"Image", false));
  EXPECT_EQ(GetString(objs[0], u"ImageName", u""), u"q.jpg");
  EXPECT_EQ(GetString(objs[0], u"FitMode", u""), u"None");
  // The length of a GUID in text form with its braces: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(GetString(objs[0], u"GUID", u"").size(), 38u);
  EXPECT_TRUE(IsObjectType(objs[0]->FindObject(u"KeyPoint1"), u"KeyPoint"));
}

// One object is turned from picture to video and back. Idents that belong to the old kind are
// removed, unrelated ones such as Keep survive, and the switch to video also gives a new GUID.
TEST(ObjectKinds, PictureAndVideoSwitch) {
  TRef<TIniFile> ini =
      Project("[S]\nobject P:Image\nImageName=a.gif\nAnimCount=3\nIsMask=1\nGUID={old}\nKeep=1\nend\n");
  TIniObject* obj = ChildObjects(ini->FindSection(u"S"))[0];
  ReplacePictureByVideo(obj, u"v.mp4", 4000);
  EXPECT_TRUE(obj->IsEqual(u"Video", true));
  EXPECT_EQ(GetString(obj, u"FileName", u""), u"v.mp4");
  EXPECT_EQ(GetString(obj, u"Duration", u""), u"4000");
  EXPECT_EQ(GetString(obj, u"AutoRotate", u""), u"1");
  EXPECT_NE(GetString(obj, u"GUID", u""), u"{old}");
  for (const char16_t* gone : {u"ImageName", u"AnimCount", u"IsMask"})
    EXPECT_EQ(obj->FindIdent(gone), nullptr);
  EXPECT_EQ(GetString(obj, u"Keep", u""), u"1");
  // Added by hand so that the switch back has a clip link to remove; otherwise the check for
  // ClipGUID below would prove nothing.
  obj->SetString(u"ClipGUID", u"{C}");
  // The last argument asks for a mask. The earlier IsMask went away with the switch to video, so
  // the 1 read below is newly written.
  ReplaceVideoByPicture(obj, u"m.png", true);
  EXPECT_TRUE(obj->IsEqual(u"Image", true));
  EXPECT_EQ(GetString(obj, u"ImageName", u""), u"m.png");
  EXPECT_EQ(GetString(obj, u"IsMask", u""), u"1");
  for (const char16_t* gone : {u"FileName", u"Duration", u"ClipGUID"})
    EXPECT_EQ(obj->FindIdent(gone), nullptr);
}

// An index is changed only if the existing section uses it for another file. B has 1, which
// belongs to a.jpg, and moves past the highest existing index: 4 + 1 = 5. Again also has 1 but
// shows a.jpg itself, so it keeps it. Same and Free hold 7 and 2, unused in E, and stay, even
// though Same names a file that E has under 4.
TEST(PasteIndexes, PastedObjectsAreRenumbered) {
  TRef<TIniFile> ini = Project(
      "[E]\nobject A:Image\nImageIndex=1\nImageName=a.jpg\nend\nobject "
      "D:Video\nImageIndex=4\nFileName=d.mp4\nend\n"
      "[P]\nobject B:Image\nImageIndex=1\nImageName=b.jpg\nend\n"
      "object Same:Image\nImageIndex=7\nImageName=d.mp4\nend\n"
      "object Free:Image\nImageIndex=2\nImageName=f.jpg\nend\n"
      "object Again:Image\nImageIndex=1\nImageName=a.jpg\nend\n");
  CorrectImgIdxOnPaste(ini->FindSection(u"P"), ini->FindSection(u"E"));
  std::vector<TIniObject*> p = ChildObjects(ini->FindSection(u"P"));
  const char16_t* expected[] = {u"5", u"7", u"2", u"1"};
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(GetString(p[i], u"ImageIndex", u""), expected[i]);

  // Two pasted objects that share an index and a file must still share one afterwards. Both go
  // from 3 to 4, not to 4 and 5.
  TRef<TIniFile> shared = Project(
      "[E]\nobject A:Image\nImageIndex=3\nImageName=a.jpg\nend\n[P]\nobject "
      "B:Image\nImageIndex=3\nImageName=x.jpg\n"
      "end\nobject C:Image\nImageIndex=3\nImageName=x.jpg\nend\n");
  CorrectImgIdxOnPaste(shared->FindSection(u"P"), shared->FindSection(u"E"));
  for (TIniObject* o : ChildObjects(shared->FindSection(u"P")))
    EXPECT_EQ(GetString(o, u"ImageIndex", u""), u"4");
}

// The steps share one tree. Muting covers video and audio but stops at key points, so KV gets no
// Mute ident.
TEST(TreeRewrites, MuteGuidsActionsAndMacros) {
  TRef<TIniFile> ini = Project(
      "[Main]\nobject Music:Music\n  object T1:TMusicItem\n  end\n  object T2:TMusicItem\n  GUID={keep}\n  "
      "end\nend\n"
      "[S]\nobject V:Video\nend\nobject A:Audio\nend\n"
      "object K:KeyPoint\n  object KV:Video\n  Action=RunPresentation:x.zyl\n  end\nend\n"
      "object T:Text\nText=Slide <%slideindex%> of <%SlidesCount%>, <%SLIDEINDEX%>\nend\n"
      "object B:Image\nAction=runpresentationret:y\nend\n");
  TIniSection* s = ini->FindSection(u"S");
  RecMuteVideoObjects(s);
  EXPECT_EQ(GetString(s->FindObject(u"V"), u"Mute", u""), u"1");
  EXPECT_EQ(GetString(s->FindObject(u"A"), u"Mute", u""), u"1");
  EXPECT_EQ(s->FindObject(u"K")->FindObject(u"KV")->FindIdent(u"Mute"), nullptr);
  // The slide count comes first, then the slide number. Macro names match in any case and each
  // occurrence is replaced, hence 3, 10 and 3 again.
  ReplaceMacrosForPreviewPresentation(s, 10, 3);
  EXPECT_EQ(GetString(s->FindObject(u"T"), u"Text", u""), u"Slide 3 of 10, 3");
  EXPECT_TRUE(FindRunSlideShowAction(s));
  // One letter short of the action's name, so B no longer matches. KV still holds a
  // RunPresentation action, but it sits below a key point and doesn't count, which makes the
  // result false.
  s->FindObject(u"B")->SetString(u"Action", u"runpresentatio");
  EXPECT_FALSE(FindRunSlideShowAction(s));
  // V had no GUID and gets one; the key point K is passed over.
  UniqueObjectsID(s);
  EXPECT_EQ(GetString(s->FindObject(u"V"), u"GUID", u"").size(), 38u);
  EXPECT_EQ(s->FindObject(u"K")->FindIdent(u"GUID"), nullptr);
  // Works on the whole file, not on one section. Only the missing GUID of T1 is filled in; T2
  // keeps its own, so references to it stay valid.
  RestoreAudioGUIDs(ini.Get());
  TIniObject* music = ini->FindSection(u"Main")->FindObject(u"Music");
  EXPECT_EQ(GetString(music->FindObject(u"T1"), u"GUID", u"").size(), 38u);
  EXPECT_EQ(GetString(music->FindObject(u"T2"), u"GUID", u""), u"{keep}");

  // The new text contains the searched one when case is ignored. The search must go on behind the
  // inserted text, or it would find its own output again without end.
  std::u16string loop = u"<%X%>";
  ReplaceAllNoCase(loop, u"<%x%>", u"<%X%>!");
  EXPECT_EQ(loop, u"<%X%>!");
}

// A level is finished before its children are entered: A and B come first, then A1. The cancel at
// B keeps C from being visited, yet the children of A, already passed, are still scanned.
TEST(TreeRewrites, MainImageScanStopsALevelOnCancel) {
  TRef<TIniFile> ini = Project(
      "[S]\nobject A:Image\nImageIndex=1\n  object A1:Video\n  ImageIndex=2\n  end\nend\n"
      "object B:Image\nImageIndex=3\nend\nobject C:Image\nImageIndex=4\nend\nobject D:Image\nend\n");
  std::vector<std::u16string> seen;
  RecScanForMainImage(nullptr, ini->FindSection(u"S"), [&](void*, TIniObject* o, bool& cancel) {
    seen.push_back(o->GetName());
    cancel = o->GetName() == u"B";
  });
  const std::vector<std::u16string> expected = {u"A", u"B", u"A1"};
  EXPECT_EQ(seen, expected);
}

// The clip is marked by its ClipGUID {C} and the second video by its GUID {V}. V3 names the same
// file but has {N}, so it stays unmarked.
TEST(ConvertedVideos, MarkAndReplace) {
  TRef<TIniFile> ini = Project(
      "[Tracks]\nobject old:VideoClip\nClipGUID={C}\nFileName=old.avi\nend\n"
      "[S]\nobject V1:Video\nClipGUID={C}\nend\nobject old:Video\nGUID={V}\nFileName=old.avi\nend\n"
      "object V3:Video\nGUID={N}\nFileName=old.avi\nend\n");
  TIniSection* clips = ini->FindSection(u"Tracks");
  TIniSection* s = ini->FindSection(u"S");
  MarkWaitForConvert(clips, s, {u"{C}", u"{V}"});
  EXPECT_EQ(GetString(clips->FindObject(u"old"), u"WaitForConvert", u""), u"1");
  EXPECT_EQ(GetString(s->FindObject(u"old"), u"WaitForConvert", u""), u"1");
  EXPECT_EQ(s->FindObject(u"V3")->FindIdent(u"WaitForConvert"), nullptr);
  bool clipChanged = false;
  // With false only objects waiting for conversion are replaced. The clip and the marked video
  // take the new path, are renamed from old to new and have their mark set to 0; V3 keeps old.avi.
  EXPECT_TRUE(ReplaceConvertedFile(clips, s, u"old.avi", u"conv/new.mp4", false, clipChanged));
  EXPECT_TRUE(clipChanged);
  EXPECT_EQ(GetString(clips->FindObject(u"new"), u"FileName", u""), u"conv/new.mp4");
  EXPECT_EQ(GetString(s->FindObject(u"new"), u"WaitForConvert", u""), u"0");
  EXPECT_EQ(GetString(s->FindObject(u"V3"), u"FileName", u""), u"old.avi");
  // Reset by hand so that a true left from the first call can't be taken for a result of the later
  // ones.
  clipChanged = false;
  EXPECT_FALSE(ReplaceConvertedFile(clips, s, u"gone.avi", u"x.mp4", true, clipChanged));
  // With true the mark no longer matters, so V3 is replaced as well. The clip already names
  // conv/new.mp4, doesn't match old.avi, and clipChanged stays false.
  EXPECT_TRUE(ReplaceConvertedFile(clips, s, u"old.avi", u"x.mp4", true, clipChanged));
  EXPECT_FALSE(clipChanged);
}

TEST(GifTags, AnimatedGifFillsTheAnimationItems) {
  test::TTempDir dir;
  test::TGifWriter w;
  std::vector<test::TGifRGB> pal = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  w.Header(4, 2, pal);
  w.Netscape(3);
  for (int i = 0; i < 3; ++i) {
    // A GIF counts delays in hundredths of a second, so 10 is read back as 100 milliseconds for
    // each of the three frames.
    w.Control(1, 10, -1);
    w.Frame(0, 0, 4, 2, std::vector<uint8_t>(8, uint8_t(i + 1)), 2);
  }
  w.Trailer();
  test::MakeFile(dir.File("anim.gif"), w.Data);
  // The same bytes under another extension. Q must get no animation items from it, so the content
  // alone isn't enough.
  test::MakeFile(dir.File("anim.png"), w.Data);
  TRef<TIniFile> ini = Project("[S]\nobject P:Image\nend\nobject Q:Image\nend\n");
  TIniObject* p = ini->FindSection(u"S")->FindObject(u"P");
  WriteGifTagDataToIniObject(p, test::U(dir.File("anim.gif")));
  EXPECT_EQ(GetString(p, u"AnimColumns", u""), u"3");
  EXPECT_EQ(GetString(p, u"AnimRows", u""), u"1");
  EXPECT_EQ(GetString(p, u"AnimRepCount", u""), u"3");
  EXPECT_EQ(GetString(p, u"AnimCount", u""), u"3");
  EXPECT_EQ(GetString(p, u"AnimInterval", u""), u"100,100,100");
  TIniObject* q = ini->FindSection(u"S")->FindObject(u"Q");
  WriteGifTagDataToIniObject(q, test::U(dir.File("anim.png")));
  // A missing file leaves the object without animation items, just as the wrong extension does.
  WriteGifTagDataToIniObject(q, test::U(dir.File("missing.gif")));
  EXPECT_EQ(q->FindIdent(u"AnimCount"), nullptr);
}

}  // namespace
}  // namespace orv
