// Demuxing show streams and decoding video through FFmpeg, on clips the ffmpeg program makes from
// numbered frames at test time.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zuVed.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "media/ff/FFMpegDll2.h"
#include "media/tests/FFmpegTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A memory stream that hands out at most seven bytes per read.
class TTrickleStream : public TStringStream {
 public:
  using TStream::Read;
  using TStringStream::TStringStream;
  // A short read is legal and does not mean the end of the stream. Whoever treats it as the end
  // breaks on this stream after the first seven bytes.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    return TStringStream::Read(buffer, offset, std::min(count, 7));
  }
};

// The number the current output picture carries.
int32_t PictureNumber(TFFMpegVideo* v) {
  // Returns -1 when there is no picture, which no expected frame number equals. Rows are reached
  // through linesize because FFmpeg may pad them.
  const AVFrame* f = v->OutputPicture;
  if (!f || !f->data[0]) return -1;
  return test::ReadFrameNumber([&](int32_t x, int32_t y) { return f->data[0][y * f->linesize[0] + x]; });
}

// Packs the visible part of the rows without their padding, so pictures of different decoders
// compare byte by byte even if their line sizes differ. It takes one byte per luma sample, and
// without a picture the result is empty.
std::vector<uint8_t> Luma(TFFMpegVideo* v) {
  std::vector<uint8_t> out;
  const AVFrame* f = v->OutputPicture;
  if (!f) return out;
  for (int32_t y = 0; y < f->height; ++y)
    out.insert(out.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
  return out;
}

class FFmpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
    // The log takes over the detached reference. It prints to standard output, where
    // TStdOutCapture lets the tests look for messages.
    SetLog(New<TStdLog>().Detach());
  }
  // GoogleTest calls this after a skipped SetUp as well, so it must also work when no log was set.
  void TearDown() override { ResetLog(); }

  // A decoder on the clip; the stream stays with the fixture.
  TRef<TFFMpegVideo> OpenVideo(const std::string& path) {
    // Open gets a bare pointer, so the stream has to outlive the decoder. The fixture's members
    // are destroyed after the locals of the test body, which gives that order.
    FStreams.push_back(test::OpenClip(path));
    auto v = New<TFFMpegVideo>();
    // A failed Open is recorded but the decoder is still returned, so the test goes on. The
    // message shows only the length of the error text.
    EXPECT_TRUE(v->Open(FStreams.back().Get(), UTF8ToWideString(path))) << v->Stream->ErrorText.size();
    return v;
  }
  std::vector<TRef<TStream>> FStreams;
};

using FFmpegDemuxing = FFmpegTest;
using FFmpegVideoDecoding = FFmpegTest;

std::string Mpeg4Clip() {
  // A low quantiser keeps the coded frame number readable. Several tests share this clip.
  return test::MakeClip("mpeg4.mp4", "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p");
}

TEST_F(FFmpegDemuxing, EmptyStreamFailsWithTheFileNameAndFFmpegsText) {
  auto source = New<TStringStream>(std::string());
  auto s = New<TFFAVStream>();
  EXPECT_FALSE(s->Open(source.Get(), u"empty.mp4"));
  // rfind with position 0 is a prefix test.
  EXPECT_EQ(s->ErrorText.rfind(u"empty.mp4: ", 0), 0u) << WideStringToUTF8(s->ErrorText);
  // The prefix alone has 11 characters, so FFmpeg's own text must follow it.
  EXPECT_GT(s->ErrorText.size(), 12u);
  EXPECT_FALSE(s->CheckHandle());
}

TEST_F(FFmpegDemuxing, BytesNoDemuxerTakesFailToOpen) {
  // Neither the repeated byte nor the file extension points to a known container.
  auto source = New<TStringStream>(std::string(4000, '\x5a'));
  auto s = New<TFFAVStream>();
  EXPECT_FALSE(s->Open(source.Get(), u"noise.xyz"));
  EXPECT_EQ(s->ErrorText.rfind(u"noise.xyz: ", 0), 0u) << WideStringToUTF8(s->ErrorText);
}

TEST_F(FFmpegDemuxing, ShortReadsStillOpen) {
  const std::string path = Mpeg4Clip();
  auto source = New<TTrickleStream>(FileBytes(path));
  auto v = New<TFFMpegVideo>();
  ASSERT_TRUE(v->Open(source.Get(), u"clip.mp4"));
  ASSERT_TRUE(v->DecodeFrame(0));
  EXPECT_EQ(PictureNumber(v.Get()), 0);
}

TEST_F(FFmpegDemuxing, SeekCallbackContract) {
  auto s = New<TStringStream>(std::string(100, 'x'));
  // Starting away from 0 shows that the size query leaves the position alone.
  s->SetPosition(30);
  EXPECT_EQ(TFFAVStream::SeekCallback(s.Get(), 0, AVSEEK_SIZE), 100);
  EXPECT_EQ(s->GetPosition(), 30);
  // The callback returns 0 for a completed seek, not the new position. -10 from the end of 100
  // bytes lands on 90; then 5 from the start and 3 further give 8.
  EXPECT_EQ(TFFAVStream::SeekCallback(s.Get(), -10, SEEK_END), 0);
  EXPECT_EQ(s->GetPosition(), 90);
  EXPECT_EQ(TFFAVStream::SeekCallback(s.Get(), 5, SEEK_SET), 0);
  EXPECT_EQ(TFFAVStream::SeekCallback(s.Get(), 3, SEEK_CUR), 0);
  EXPECT_EQ(s->GetPosition(), 8);
  test::TStdOutCapture out;
  // An unknown whence is logged, returns 0 as well and does not move the stream.
  EXPECT_EQ(TFFAVStream::SeekCallback(s.Get(), 0, 7), 0);
  EXPECT_TRUE(out.Contains("Unknown seek \"whence\" parameter")) << out.Text();
  EXPECT_EQ(s->GetPosition(), 8);
}

TEST_F(FFmpegDemuxing, VideoPumpDropsTheAudioStreamBeforeIt) {
  // Mapping the audio input first makes it stream 0 and the video stream 1, so audio packets lie
  // between the video packets and the decoder has to pass over them.
  const std::string path =
      test::MakeClip("audio-first.mkv", "-map 1:a -map 0:v -shortest -c:a pcm_s16le -c:v mpeg4 -q:v 2", 50,
                     "25", "-f lavfi -t 2 -i anullsrc=r=8000:cl=mono");
  auto v = OpenVideo(path);
  ASSERT_EQ(v->FirstVideoStream, 1);
  for (int32_t i = 0; i < 50; ++i) {
    ASSERT_TRUE(v->DecodeFrame(0)) << i;
    EXPECT_EQ(PictureNumber(v.Get()), i);
    EXPECT_EQ(v->FrameInfo.PacketStreamIndex, 1) << i;
  }
  // The clip holds 50 pictures, two seconds at 25 per second. The call after the last one fails
  // and leaves EndReached set.
  EXPECT_FALSE(v->DecodeFrame(0));
  EXPECT_TRUE(v->EndReached);
}

TEST_F(FFmpegDemuxing, FileInfoReadsMetadata) {
  const std::string path = test::MakeClip(
      "tagged.mkv", "-c:v mpeg4 -metadata title=Harbour -metadata year=2021 -metadata track=7", 10);
  auto v = OpenVideo(path);
  const TFileStreamInfo info = v->FileStreamInfo();
  EXPECT_EQ(info.Title, u"Harbour");
  EXPECT_EQ(info.Year, 2021);
  EXPECT_EQ(info.Track, 7);
  // Times are in microseconds: ten frames of 40 ms are 400000. The tolerance of one millisecond
  // allows for the container's rounding.
  EXPECT_NEAR(double(info.Duration), 400000, 1000);
  // A stream that was never opened reports an unknown start and a duration of -1 rather than zeros
  // that could pass for real values.
  auto closed = New<TFFAVStream>();
  EXPECT_EQ(closed->GetFileStreamInfo().StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(closed->GetFileStreamInfo().Duration, -1);
}

TEST_F(FFmpegDemuxing, ErrorTexts) {
  // Without a file name there is no prefix, and a code FFmpeg has no text for is reported by its
  // number.
  EXPECT_EQ(Print_Error(u"", 12345678), u"Error number 12345678 occurred");
  EXPECT_EQ(Print_Error(u"clip.mov", AVERROR_EOF), u"clip.mov: End of file");
}

TEST_F(FFmpegDemuxing, PlaylistsInAShowOpenNothingElse) {
  const std::string clip = Mpeg4Clip();
  // The first two lists name a clip that exists, so a refusal cannot come from a missing file. The
  // third points to the network.
  const std::string lists[] = {
      "ffconcat version 1.0\nfile '" + clip + "'\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + clip + "\n#EXT-X-ENDLIST\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n",
  };
  const char16_t* names[] = {u"list.ffconcat", u"list.m3u8", u"net.m3u8"};
  for (size_t i = 0; i < std::size(lists); ++i) {
    auto source = New<TStringStream>(lists[i]);
    auto v = New<TFFMpegVideo>();
    const bool opened = v->Open(source.Get(), names[i]);
    // Opening the list itself may succeed; what counts is that no picture comes out of it.
    // DecodeFrame is called only on a list that did open.
    EXPECT_FALSE(opened && v->DecodeFrame(0)) << "list " << i << " reached another file";
  }
}

TEST_F(FFmpegDemuxing, SeekBeforeTheFirstKeyFrameSucceeds) {
  auto v = OpenVideo(Mpeg4Clip());
  ASSERT_TRUE(v->DecodeFrame(0));
  // Half a second before the start has no key frame in front of it. The seek still has to succeed,
  // and decoding goes on from picture 0.
  EXPECT_TRUE(v->SeekKeyFrameBeforeTime(-500000));
  ASSERT_TRUE(v->DecodeFrame(0));
  EXPECT_EQ(PictureNumber(v.Get()), 0);
}

TEST_F(FFmpegVideoDecoding, CoverPictureIsNoVideo) {
  // The attached_pic mark is what makes the PNG stream a cover. The file still opens, since
  // OpenVideo checks that, but the stream is not counted as video and both ways of decoding fail
  // with a message.
  const std::string path =
      test::MakeClip("cover.mp3", "-map 1:a -map 0:v -c:a libmp3lame -c:v png -disposition:v:0 attached_pic",
                     1, "25", "-f lavfi -t 1 -i sine=frequency=440:sample_rate=44100");
  test::TStdOutCapture out;
  auto v = OpenVideo(path);
  EXPECT_EQ(v->VideoStreamCount, 0);
  EXPECT_EQ(v->FirstVideoStream, -1);
  EXPECT_FALSE(v->DecodeFrame(0));
  EXPECT_FALSE(v->DecodeFrameEx(3));
  EXPECT_TRUE(out.Contains("ffmpeg: no video stream.")) << out.Text();
}

TEST_F(FFmpegVideoDecoding, FrameCountFollowsTheRate) {
  // 300 frames at 30000/1001 last 10.01 seconds. With the rate rounded to 30 the duration would
  // stand for 300.3 frames, so the exact fraction has to be kept. Frames of 32 x 32 keep the long
  // clip small.
  const std::string path = test::MakeClipWith(
      "ntsc.mp4", "-c:v mpeg4 -q:v 10", 300, "30000/1001",
      [](int32_t i) { return test::NumberedFrame(i, 32, 32); }, "", 32, 32);
  auto v = OpenVideo(path);
  EXPECT_EQ(v->FrameCount, 300);
  EXPECT_EQ(v->VideoInfo.FrameRate.num, 30000);
  EXPECT_EQ(v->VideoInfo.FrameRate.den, 1001);
}

// The clip with the track header's matrix set to a rotation by Degrees as FFmpeg's display matrix
// reads it (av_display_rotation_get): -90, 90 or 0.
std::string RotatedClip(int32_t degrees) {
  // Changes only the bytes in memory, so the clip on disk stays as the other tests expect it.
  return test::WithTrackRotation(FileBytes(Mpeg4Clip()), degrees);
}

TEST_F(FFmpegVideoDecoding, DisplayMatrixGivesTheRotation) {
  // The stored rotation has the opposite sign and is brought into the range 0 to 359: -90 becomes
  // 90, and 90 becomes 270.
  const std::pair<int32_t, int32_t> cases[] = {{-90, 90}, {90, 270}, {0, 0}};
  for (auto [matrix, rotation] : cases) {
    auto source = New<TStringStream>(RotatedClip(matrix));
    auto v = New<TFFMpegVideo>();
    ASSERT_TRUE(v->Open(source.Get(), u"rotated.mp4"));
    AVStream* st = v->Stream->FormatContext->streams[v->FirstVideoStream];
    // The matrix is checked at the source first, so a badly prepared clip is told apart from a
    // wrong reading of a good one. For 0 degrees a matrix need not be present.
    const uint8_t* m = ffapi::av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix != 0) {
      ASSERT_TRUE(m);
      EXPECT_DOUBLE_EQ(ffapi::av_display_rotation_get(reinterpret_cast<const int32_t*>(m)), matrix);
    }
    EXPECT_EQ(v->VideoInfo.Rotation, rotation) << matrix;
  }
}

TEST_F(FFmpegVideoDecoding, InterlacedFieldRateBecomesAFrameRate) {
  auto v = OpenVideo(
      test::MakeClip("interlaced50.mkv", "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1", 50, "50"));
  // The container gives 50, which the decoder keeps until it has seen a picture. The max guards
  // the division against a denominator of 0.
  ASSERT_EQ(v->VideoInfo.FrameRate.num / std::max(v->VideoInfo.FrameRate.den, 1), 50);
  ASSERT_EQ(v->FrameCount, 50);
  // The first decoded picture reveals the interlacing, and from then on two fields count as one
  // frame: the rate drops to 25 and the count from 50 to 25. The second decode must not halve them
  // again.
  ASSERT_TRUE(v->DecodeFrame(0));
  EXPECT_TRUE(v->FrameInfo.Interlaced);
  EXPECT_TRUE(v->FrameInfo.TopFieldFirst);
  EXPECT_EQ(double(v->VideoInfo.FrameRate.num) / v->VideoInfo.FrameRate.den, 25);
  EXPECT_EQ(v->FrameCount, 25);
  ASSERT_TRUE(v->DecodeFrame(0));
  EXPECT_EQ(v->FrameCount, 25) << "halved once";
}

TEST_F(FFmpegVideoDecoding, SeekingLandsOnTheFrameOfTheTime) {
  // Key frames are at most ten frames apart, so most targets need decoding onward from an earlier
  // key frame. The order of targets mixes seeks forward and back.
  auto v = OpenVideo(test::MakeClip("mpeg4-gop.mp4", "-c:v mpeg4 -q:v 2 -g 10 -pix_fmt yuv420p"));
  ASSERT_TRUE(v->Seek(0, {}));
  EXPECT_EQ(v->FrameInfo.Time, 0);
  EXPECT_EQ(PictureNumber(v.Get()), 0);
  for (int32_t target : {37, 12, 49, 20}) {
    // One frame lasts 40000 microseconds at 25 per second, so frame 37 is at 1480000. Both the
    // picture content and the computed index have to agree with the target.
    ASSERT_TRUE(v->Seek(int64_t(target) * 40000, {})) << target;
    EXPECT_EQ(PictureNumber(v.Get()), target);
    EXPECT_EQ(v->GetFrameIndex(), target);
  }
}

TEST_F(FFmpegVideoDecoding, LastFiveFrameNumbersShareOneTime) {
  auto v = OpenVideo(test::MakeClip("mpeg4-100.mp4", "-c:v mpeg4 -q:v 5", 100));
  ASSERT_EQ(v->FrameCount, 100);
  // Numbers from 95 on are held at frame 95 of 100, so a seek to the last frames lands a little
  // before the end. With a duration of 4000000 that is 3800000.
  EXPECT_EQ(v->FrameToPTS(99), v->FrameToPTS(95));
  EXPECT_EQ(v->FrameToPTS(95), 95 * v->Duration / 100);
  EXPECT_EQ(v->FrameToPTS(10), 400000);
  EXPECT_EQ(v->FrameToPTS(0), 0);
}

TEST_F(FFmpegVideoDecoding, FrameNumberDecodesLogTheirPath) {
  auto v = OpenVideo(Mpeg4Clip());
  ASSERT_TRUE(v->DecodeFrame(0));
  ASSERT_TRUE(v->DecodeFrame(0));  // frame 1
  // Capturing starts after two decodes, so the current frame is 1 and the log holds the three
  // requests below only.
  test::TStdOutCapture out;
  // The distance decides the path: frame 2 is the next one and is simply decoded, frame 4 is
  // reached by decoding two pictures, and frame 30, 26 ahead, is reached by a seek.
  ASSERT_TRUE(v->DecodeFrameEx(2));
  EXPECT_EQ(PictureNumber(v.Get()), 2);
  ASSERT_TRUE(v->DecodeFrameEx(4));
  EXPECT_EQ(PictureNumber(v.Get()), 4);
  ASSERT_TRUE(v->DecodeFrameEx(30));
  EXPECT_EQ(PictureNumber(v.Get()), 30);
  const std::string t = out.Text();
  EXPECT_NE(t.find("Decode next"), std::string::npos) << t;
  EXPECT_NE(t.find("Frame: 2 current: 1; Decoding: "), std::string::npos) << t;
  EXPECT_NE(t.find(" ms.; Type: Decode next"), std::string::npos) << t;
  EXPECT_NE(t.find("Frame: 4 current: 2; Decoding: "), std::string::npos) << t;
  EXPECT_NE(t.find("Type: Decode 2 next"), std::string::npos) << t;
  EXPECT_NE(t.find("Seek Frame (30) current: 4"), std::string::npos) << t;
  EXPECT_NE(t.find("Type: seek"), std::string::npos) << t;
}

TEST_F(FFmpegVideoDecoding, FilterGraphs) {
  // The denoiser smooths small differences only: the field carries a little noise.
  const std::string path =
      test::MakeClipWith("noisy.mp4", "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p", 10, "25", [](int32_t i) {
        std::vector<uint8_t> f = test::NumberedFrame(i);
        // The seed depends on the frame, so the noise changes from picture to picture yet is the
        // same on each run.
        uint32_t seed = 12345u + uint32_t(i);
        // Leaves the top 16 rows untouched. The remainder by 13 less 6 adds between -6 and 6 to
        // each byte below them.
        for (size_t p = size_t(16) * test::kClipWidth; p < f.size(); ++p) {
          seed = seed * 1103515245u + 12345u;
          f[p] = uint8_t(f[p] + int32_t((seed >> 16) % 13) - 6);
        }
        return f;
      });
  // Opens a new decoder for each filter, so no graph or picture history carries over, and returns
  // the luma of the given frame. The log is copied out before the capture ends.
  auto lumaOf = [&](const std::u16string& filter, int32_t frame, std::string* log) {
    test::TStdOutCapture out;
    FStreams.push_back(test::OpenClip(path));
    auto v = New<TFFMpegVideo>();
    v->FilterText = filter;
    EXPECT_TRUE(v->Open(FStreams.back().Get(), u"clip.mp4"));
    for (int32_t i = 0; i <= frame; ++i) EXPECT_TRUE(v->DecodeFrame(0));
    if (log) *log = out.Text();
    return Luma(v.Get());
  };
  std::string log;
  const std::vector<uint8_t> plain = lumaOf(u"", 6, nullptr);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(lumaOf(u"hqdn3d=((", 6, &log), plain) << "a broken graph leaves the pictures as decoded";
  EXPECT_NE(log.find("ffmpeg: Error while parsing filter graph"), std::string::npos) << log;
  // The difference proves that the graph really ran; the missing error text alone would not.
  EXPECT_NE(lumaOf(u"hqdn3d=20:20:30:30", 6, &log), plain);
  EXPECT_EQ(log.find("ffmpeg: Error"), std::string::npos) << log;
}

TEST_F(FFmpegVideoDecoding, HardwareNeedAndCodecNames) {
  // Never opened: the answer depends only on the VideoInfo fields filled in below.
  auto v = New<TFFMpegVideo>();
  struct TCase {
    AVCodecID Codec;
    int32_t W, H, Num, Den;
    bool Need;
  };
  // Size and codec both count: H.264 needs hardware at 1920 x 1080 but not at 1280 x 720, and
  // MPEG-4 does not even at 60 frames. A rate of 0, as for HEVC here, must neither divide by zero
  // nor turn the need off.
  const TCase cases[] = {{AV_CODEC_ID_H264, 1920, 1080, 25, 1, true},
                         {AV_CODEC_ID_H264, 1280, 720, 30, 1, false},
                         {AV_CODEC_ID_HEVC, 1920, 1080, 0, 1, true},
                         {AV_CODEC_ID_MPEG4, 1920, 1080, 60, 1, false},
                         {AV_CODEC_ID_VP9, 3840, 2160, 24000, 1001, true}};
  for (const TCase& c : cases) {
    v->VideoInfo.CodecID = c.Codec;
    v->VideoInfo.Width = c.W;
    v->VideoInfo.Height = c.H;
    v->VideoInfo.FrameRate = AVRational{c.Num, c.Den};
    EXPECT_EQ(v->IsVideoCodecNeedHW(), c.Need) << c.Codec << " " << c.W;
  }
  EXPECT_EQ(OpenVideo(test::MakeClip("h264.mp4", "-c:v libx264 -pix_fmt yuv420p", 10))->VideoInfo.CodecName,
            u"H.264");
  EXPECT_EQ(OpenVideo(test::MakeClip("mpeg2.mpg", "-c:v mpeg2video", 10))->VideoInfo.CodecName, u"MPEG2");
  EXPECT_EQ(OpenVideo(Mpeg4Clip())->VideoInfo.CodecName, u"MPEG4");
}

TEST_F(FFmpegVideoDecoding, ThreadRequestsAreLimitedToEight) {
  auto v = OpenVideo(test::MakeClip("h264.mp4", "-c:v libx264 -pix_fmt yuv420p", 10));
  // Set after Open and still in effect, as long as it comes before the first decode. Slice
  // threading works within one picture, so it adds no delay of whole frames.
  v->ThreadsRequested = 12;
  ASSERT_TRUE(v->DecodeFrame(0));
  EXPECT_EQ(v->ThreadCount, 8);
  EXPECT_EQ(v->CodecContext->thread_count, 8);
  EXPECT_EQ(v->CodecContext->thread_type, FF_THREAD_SLICE);
}

TEST_F(FFmpegVideoDecoding, ClipCutInHalfEnds) {
  // A program stream has no index the demuxer depends on, so its first half can be opened by
  // itself.
  const std::string whole = FileBytes(test::MakeClip("mpeg4.mpg", "-c:v mpeg4 -q:v 2 -f mpeg"));
  auto source = New<TStringStream>(whole.substr(0, whole.size() / 2));
  auto v = New<TFFMpegVideo>();
  ASSERT_TRUE(v->Open(source.Get(), u"half.mpg"));
  // The limit of 100 ends the loop should the decoder never report the end. The exact count
  // depends on where the cut falls, hence the loose bounds.
  int32_t decoded = 0;
  while (decoded < 100 && v->DecodeFrame(0)) ++decoded;
  EXPECT_GT(decoded, 5);
  EXPECT_LT(decoded, 50);
  EXPECT_TRUE(v->EndReached);
  EXPECT_FALSE(v->DecodeFrame(0));
}

TEST_F(FFmpegVideoDecoding, PicturesBeyondThePixelBudgetAreRefused) {
  auto v = OpenVideo(Mpeg4Clip());
  // The budget is a global, so it is restored before the check and later tests see the old value.
  // It is lowered only after Open, which means that decoding has to test it.
  const int64_t saved = MaxImagePixels;
  MaxImagePixels = 1000;
  const bool decoded = v->DecodeFrame(0);
  MaxImagePixels = saved;
  EXPECT_FALSE(decoded);
}

TEST_F(FFmpegVideoDecoding, BitmapOfThePictureSize) {
  auto v = OpenVideo(Mpeg4Clip());
  // 360000 microseconds is the time of frame 9.
  ASSERT_TRUE(v->Seek(9 * 40000, {}));
  auto right = AllocSysBitmap(test::kClipWidth, test::kClipHeight, PF_BGRA8);
  auto wrong = AllocSysBitmap(64, 48, PF_BGRA8);
  // A bitmap of another size is refused, not scaled to.
  EXPECT_FALSE(v->GetBitmap(wrong.Get()));
  ASSERT_TRUE(v->GetBitmap(right.Get()));
  // 9 = blocks 0 and 3 white; the field mid-gray.
  const int32_t n =
      test::ReadFrameNumber([&](int32_t x, int32_t y) { return right->ScanLines[size_t(y)][x * 4 + 1]; });
  EXPECT_EQ(n, 9);
  EXPECT_NEAR(right->ScanLines[60][4 * 60 + 1], 130, 6);
}

}  // namespace
}  // namespace orv
