/*
 * Reads JPEG headers and decodes JPEG data into bottom-up bitmaps through the JPEG library.
 * LoadFromStream buffers the compressed bytes and reads the header with a short-lived context;
 * GetBitmap decodes the same buffer afresh on each call. A decode runs SetupPhase, StartPhase and
 * DecodePhase in that order on one TJpegContext, and the bitmap is allocated before the last
 * phase, once the output size is known. A phase returns false on a library error and leaves the
 * message in Err.Text for its caller to throw.
 */
#include "imaging/qxJpegPas.h"

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "foundation/SysLock.h"

namespace orv {

namespace {

// The library reports fatal errors through the error exit, which must not return into it: it jumps
// back to the setjmp of the phase that called the library. The phases below are plain functions
// that hold no object with a destructor, so the jump skips nothing that needs cleaning up; the C++
// callers turn a failed phase into an exception.
struct TJpegErrorMgr {
  // Must stay the first member: the library hands back a pointer to Pub, and JpegErrorExit casts
  // it to the whole struct.
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Text[64];
};

struct TJpegProgressMgr {
  // First for the same reason as in TJpegErrorMgr; JpegProgressMonitor casts back from it.
  jpeg_progress_mgr Pub;
  TJpegLoader* Instance;
  int32_t LastPass;
  int32_t LastPct;
  uint32_t LastTime;
  int32_t LastScanline;
};

// All state of one decode. The Final fields hold the settings for the last output pass while a
// progressive display runs its earlier passes with faster ones.
struct TJpegContext {
  TJpegErrorMgr Err;
  TJpegProgressMgr Progress;
  J_DCT_METHOD FinalDctMethod;
  boolean FinalTwoPassQuant;
  J_DITHER_MODE FinalDitherMode;
  jpeg_decompress_struct D;
  bool Created;
};

// SJpegError with the message code in place of "%d" (or after a blank when it has none).
void FormatJpegError(char* out, size_t size, int code) {
  // A 32-bit int takes at most 11 characters, so the closing zero that to_chars does not write has
  // room.
  char num[16];
  const auto r = std::to_chars(num, num + sizeof(num), code);
  *r.ptr = 0;
  const char* fmt = SJpegError;
  const char* at = std::strstr(fmt, "%d");
  // The two characters of "%d" are skipped and the number put between the halves: code 53 gives
  // "JPEG error #53".
  if (at)
    std::snprintf(out, size, "%.*s%s%s", int(at - fmt), fmt, num, at + 2);
  else
    std::snprintf(out, size, "%s %s", fmt, num);
}

void ReportJpegError(const char* text) {
  try {
    ORV_ASSERT_FAIL(text);
  } catch (...) {
    // Before the object root starts an assertion raises; the error still goes back as an exception.
  }
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  FormatJpegError(err->Text, sizeof(err->Text), err->Pub.msg_code);
  ReportJpegError(err->Text);
  // The target is valid only while the function that called setjmp is still running, which is why
  // every phase sets its own.
  std::longjmp(err->Jump, 1);
}

// Warnings are neither printed nor counted, so damage the library can recover from still yields a
// picture instead of an error.
void JpegEmitMessage(j_common_ptr, int) {}
void JpegOutputMessage(j_common_ptr) {}
void JpegFormatMessage(j_common_ptr, char* buffer) {
  buffer[0] = 0;
}
void JpegResetErrorMgr(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

void JpegProgressMonitor(j_common_ptr cinfo) {
  auto* p = reinterpret_cast<TJpegProgressMgr*>(cinfo->progress);
  if (!p || !p->Instance) return;
  const uint32_t now = TimeGetTime();
  // Limits the reports to one per 500 units of the clock; the unsigned difference stays right when
  // the clock wraps.
  if (now - p->LastTime < 500) return;
  const uint32_t previous = p->LastTime;
  p->LastTime = now;
  // LastTime is 0 until the first call, which only starts the clock and reports nothing.
  if (previous == 0) return;
  TRect r{0, 0, 0, 0};
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    r = TRect{0, p->LastScanline, int32_t(d->output_width), int32_t(d->output_scanline)};
    // An output line above the last reported one means a new pass has begun, so the changed strip
    // is taken to run down to the bottom edge.
    if (int32_t(d->output_scanline) < p->LastScanline) r.Bottom = int32_t(d->output_height);
  }
  const jpeg_progress_mgr& m = p->Pub;
  if (m.pass_limit <= 0 || m.total_passes <= 0) return;
  // With 1 of 2 passes complete and the counter at 50 of 100, this gives 100 * 1.5 / 2 = 75.
  const int32_t pct = int32_t(100.0 * (m.completed_passes + double(m.pass_counter) / double(m.pass_limit)) /
                              double(m.total_passes));
  if (pct == p->LastPct) return;
  p->LastPct = pct;
  if (cinfo->is_decompressor)
    p->LastScanline = int32_t(reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline);
  try {
    // A redraw is asked for only when the strip is at least 4 rows high.
    p->Instance->Progress(p->Instance, ps_Running, uint8_t(std::clamp(pct, 0, 100)), r.Bottom - r.Top >= 4, r,
                          std::string());
  } catch (...) {
    // An exception must not cross the library's frames; a failing listener only misses a report.
  }
}

// Must run before any phase. The zero fill makes Created false and LastTime 0, and the error
// manager has to be in place before the library's create call, which can already fail.
void InitContext(TJpegContext* c) {
  std::memset(c, 0, sizeof(*c));
  c->D.err = jpeg_std_error(&c->Err.Pub);
  c->Err.Pub.error_exit = JpegErrorExit;
  c->Err.Pub.emit_message = JpegEmitMessage;
  c->Err.Pub.output_message = JpegOutputMessage;
  c->Err.Pub.format_message = JpegFormatMessage;
  c->Err.Pub.reset_error_mgr = JpegResetErrorMgr;
}

void DestroyContext(TJpegContext* c) {
  // Created is set only after the create call has returned, so a context that failed earlier is
  // skipped, and so is a second call.
  if (c->Created) jpeg_destroy_decompress(&c->D);
  c->Created = false;
}

struct THeaderInfo {
  int32_t Width, Height;
  J_COLOR_SPACE ColorSpace;
  bool MultipleScans;
  int64_t LeastDataBits;
};

bool ReadHeaderPhase(TJpegContext* c, const uint8_t* data, unsigned long size, THeaderInfo* out) {
  if (setjmp(c->Err.Jump)) return false;
  jpeg_create_decompress(&c->D);
  c->Created = true;
  jpeg_mem_src(&c->D, data, size);
  jpeg_read_header(&c->D, TRUE);
  out->Width = int32_t(c->D.image_width);
  out->Height = int32_t(c->D.image_height);
  out->ColorSpace = c->D.jpeg_color_space;
  out->MultipleScans = jpeg_has_multiple_scans(&c->D);
  // Huffman codes are at least one bit long, and every block of a component has a code of its own
  // in the first scan that holds the component.
  out->LeastDataBits = 0;
  // Takes the largest component, not the sum. A 1600 x 1200 picture with full-size luma has 200 x
  // 150 luma blocks, so at least 30000 bits. Arithmetic coding stops the loop at once and leaves
  // 0.
  for (int i = 0; !c->D.arith_code && i < c->D.num_components; ++i) {
    const jpeg_component_info& comp = c->D.comp_info[i];
    out->LeastDataBits = std::max(out->LeastDataBits, int64_t(comp.width_in_blocks) * comp.height_in_blocks);
  }
  return true;
}

struct TDecodeSettings {
  int32_t Scale;
  bool Smoothing, Grayscale, EightBit, BestQuality, ProgressiveDisplay;
};

// Chooses the decode settings. They must be set after jpeg_read_header, which fills in the
// defaults, and before jpeg_start_decompress, which fixes the output size and colours.
bool SetupPhase(TJpegContext* c, const uint8_t* data, unsigned long size, const TDecodeSettings* s) {
  if (setjmp(c->Err.Jump)) return false;
  jpeg_create_decompress(&c->D);
  c->Created = true;
  // Set after the create call, because that call clears the struct except for a few fields such as
  // err.
  c->D.progress = &c->Progress.Pub;
  jpeg_mem_src(&c->D, data, size);
  jpeg_read_header(&c->D, TRUE);
  c->D.scale_num = 1;
  // Scale 2 gives 1 << 2 = 4, so the picture is decoded at a quarter of its size.
  c->D.scale_denom = 1u << s->Scale;
  c->D.do_block_smoothing = s->Smoothing;
  if (s->Grayscale) c->D.out_color_space = JCS_GRAYSCALE;
  // Rows and colour maps are wanted blue, green, red, the order of TFColor and PF_BGR8.
  if (c->D.out_color_space != JCS_GRAYSCALE) c->D.out_color_space = JCS_EXT_BGR;
  // Grey output is quantized as well, so in both cases a pixel is an index into the colour map
  // that BuildPalette copies.
  if (s->EightBit || c->D.out_color_space == JCS_GRAYSCALE) {
    c->D.quantize_colors = TRUE;
    c->D.desired_number_of_colors = 236;
  }
  if (s->BestQuality) {
    c->D.dct_method = JDCT_IFAST;
    c->D.two_pass_quantize = FALSE;
    c->D.dither_mode = JDITHER_ORDERED;
  }
  // Saved before the block below replaces them for the early passes; DecodePhase puts them back
  // for the last one.
  c->FinalDctMethod = c->D.dct_method;
  c->FinalTwoPassQuant = c->D.two_pass_quantize;
  c->FinalDitherMode = c->D.dither_mode;
  if (s->ProgressiveDisplay && jpeg_has_multiple_scans(&c->D)) {
    // The library must be told before the start that two-pass quantizing may be switched on later,
    // as DecodePhase does for its final pass.
    c->D.enable_2pass_quant = c->D.two_pass_quantize;
    c->D.dct_method = JDCT_IFAST;
    c->D.two_pass_quantize = FALSE;
    c->D.dither_mode = JDITHER_ORDERED;
    c->D.buffered_image = TRUE;
  }
  return true;
}

// A phase of its own because it settles output_width and output_height, which the caller needs to
// allocate the bitmap before any row is read.
bool StartPhase(TJpegContext* c) {
  if (setjmp(c->Err.Jump)) return false;
  jpeg_start_decompress(&c->D);
  return true;
}

void BuildPalette(TJpegContext* c, TFColor* palette, int32_t* count) {
  const jpeg_decompress_struct& d = c->D;
  *count = std::clamp(d.actual_number_of_colors, 0, 256);
  for (int32_t i = 0; i < *count; ++i) {
    // A grey map has a single component, repeated here for blue, green and red; otherwise the
    // map's components are already in that order.
    if (d.out_color_components == 1) {
      const uint8_t v = d.colormap[0][i];
      palette[i] = TFColor{v, v, v};
    } else {
      palette[i] = TFColor{d.colormap[0][i], d.colormap[1][i], d.colormap[2][i]};
    }
  }
}

// Output row n goes to memory row Height - 1 - n, so the bottom-up view shows the image upright.
// Written counts the rows from the top that some pass has written.
void ReadRows(TJpegContext* c, uint8_t* const* memRows, int32_t height, int32_t* written) {
  while (c->D.output_scanline < c->D.output_height) {
    const int32_t n = int32_t(c->D.output_scanline);
    // For a height of 100, output row 0 goes to memRows[99] and row 99 to memRows[0].
    JSAMPROW row = memRows[height - 1 - n];
    if (jpeg_read_scanlines(&c->D, &row, 1) != 1) break;
    *written = std::max(*written, n + 1);
  }
}

// Decodes all rows into memory the caller owns. In buffered mode it first paints a pass for the
// scans as they arrive, then a final pass over the same rows with the saved settings. The counts
// and the palette go out through pointers, so they keep what was done before an error.
bool DecodePhase(TJpegContext* c, uint8_t* const* memRows, int32_t height, int32_t depth, TFColor* palette,
                 int32_t* paletteCount, bool* paletteBuilt, int32_t* written) {
  if (setjmp(c->Err.Jump)) return false;
  if (c->D.buffered_image) {
    while (jpeg_consume_input(&c->D) != JPEG_REACHED_EOI) {
      // Shows the scan now being read; jpeg_finish_output then reads on to the end of that scan,
      // so the next round works with a later one.
      jpeg_start_output(&c->D, c->D.input_scan_number);
      if (!*paletteBuilt && c->D.colormap && depth == 8) {
        BuildPalette(c, palette, paletteCount);
        *paletteBuilt = true;
      }
      ReadRows(c, memRows, height, written);
      jpeg_finish_output(&c->D);
    }
    c->D.dct_method = c->FinalDctMethod;
    c->D.dither_mode = c->FinalDitherMode;
    if (c->FinalTwoPassQuant) {
      c->D.two_pass_quantize = TRUE;
      // Without a map the library computes a new one from the picture; a map left here would be
      // used again.
      c->D.colormap = nullptr;
    }
    jpeg_start_output(&c->D, c->D.input_scan_number);
  }
  // The map exists from the start in a plain decode, and is replaced by jpeg_start_output when
  // two-pass quantizing was just switched on. Otherwise the palette from the loop above stays.
  if ((!c->D.buffered_image || c->FinalTwoPassQuant) && c->D.colormap) {
    BuildPalette(c, palette, paletteCount);
    *paletteBuilt = true;
  }
  ReadRows(c, memRows, height, written);
  if (c->D.buffered_image) jpeg_finish_output(&c->D);
  jpeg_finish_decompress(&c->D);
  return true;
}

// Destroys the library objects and puts Scale back, whichever way the decode ends.
class TDecodeGuard {
 public:
  // Scale is captured here, so the guard must be built before GetBitmap changes it, and after the
  // context, so that it runs while the context still exists.
  TDecodeGuard(TJpegLoader* loader, TJpegContext* c) : FLoader(loader), FContext(c), FScale(loader->Scale) {}
  ~TDecodeGuard() {
    DestroyContext(FContext);
    FLoader->Scale = FScale;
  }
  TDecodeGuard(const TDecodeGuard&) = delete;
  TDecodeGuard& operator=(const TDecodeGuard&) = delete;

 private:
  TJpegLoader* FLoader;
  TJpegContext* FContext;
  TJpegScale FScale;
};

}  // namespace

void TJPEGData::Dispose() {
  Data.reset();
  TRefObject::Dispose();
}

TJpegLoader::TJpegLoader() : Image(New<TJPEGData>()) {}

void TJpegLoader::Dispose() {
  Image = nullptr;
  TRefObject::Dispose();
}

void TJpegLoader::NewImage() {
  Image = New<TJPEGData>();
}

void TJpegLoader::LoadFromStream(TStream* stream, int32_t maxSize) {
  const int64_t left = stream->GetSize() - stream->GetPosition();
  // A stream positioned past its end gives a negative count, which ends as an empty image below.
  int32_t count = int32_t(std::clamp<int64_t>(std::min<int64_t>(left, maxSize), INT32_MIN, INT32_MAX));
  NewImage();
  Image->Data = std::make_unique<TJStream>();
  Image->Data->SetSize(count);
  // The read may deliver fewer bytes than asked; the later SetSize cuts Size down to what arrived.
  if (count > 0) count = stream->ReadFully(Image->Data->Memory, 0, count);
  if (count < 1) {
    Image->Data->SetSize(0);
    return;
  }
  Image->Data->SetSize(count);
  auto ctx = std::make_unique<TJpegContext>();
  InitContext(ctx.get());
  Image->Data->SetPosition(0);
  THeaderInfo info{};
  const bool ok = ReadHeaderPhase(ctx.get(), Image->Data->Memory.data(), (unsigned long)(count), &info);
  // Destroyed before the throw below; Err.Text belongs to the context's own memory and survives
  // this.
  DestroyContext(ctx.get());
  if (!ok) throw EJPEGError(std::string(ctx->Err.Text));
  Image->Width = info.Width;
  Image->Height = info.Height;
  Image->Grayscale = info.ColorSpace == JCS_GRAYSCALE;
  // YCCK is not counted as Cmyk; it shows only in UnsupportedColorSpace.
  Image->Cmyk = info.ColorSpace == JCS_CMYK;
  Image->UnsupportedColorSpace =
      info.ColorSpace == JCS_UNKNOWN || info.ColorSpace == JCS_CMYK || info.ColorSpace == JCS_YCCK;
  ProgressiveEncoding = info.MultipleScans;
  Image->LeastDataBits = info.LeastDataBits;
}

void TJpegLoader::LoadFromFile(const std::u16string& fileName) {
  TRef<TStream> stream = ReadFile(fileName);
  // Without a stream the image loaded before stays as it was.
  if (!stream) return;
  LoadFromStream(stream.Get(), 2147483647);
}

TSize TJpegLoader::GetSize() const {
  if (!Image) return TSize{0, 0};
  return TSize{Image->Width, Image->Height};
}

void TJpegLoader::Progress(TRefObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                           const TRect& r, const std::string& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// Once ps_Starting has been sent, failures of the later phases and of the allocation are kept in
// ok and error and thrown only after ps_Ending, so a listener sees the end of a failed decode too.
// A failure in SetupPhase is thrown before either report.
TRef<TDibBitmap> TJpegLoader::GetBitmap(TJpegScale scale) {
  // A 24-bit or early failed decode thus leaves no count from a previous call.
  PaletteCount = 0;
  auto ctx = std::make_unique<TJpegContext>();
  TDecodeGuard guard(this, ctx.get());
  Scale = scale;
  InitContext(ctx.get());
  ctx->Progress.Pub.progress_monitor = JpegProgressMonitor;
  ctx->Progress.Instance = this;
  // The mask keeps the shift in SetupPhase within 0..3.
  const TDecodeSettings settings{
      int32_t(Scale) & 3, Smoothing, Grayscale, PixelFormat == jf_8Bit, Performance == jp_BestQuality,
      ProgressiveDisplay};
  // With no data the library gets a null pointer and size 0, which it rejects through the error
  // exit, so the call raises EJPEGError.
  const uint8_t* data = Image && Image->Data ? Image->Data->Memory.data() : nullptr;
  const unsigned long size = Image && Image->Data ? (unsigned long)(Image->Data->Size) : 0;
  if (!SetupPhase(ctx.get(), data, size, &settings)) throw EJPEGError(std::string(ctx->Err.Text));
  // Read after SetupPhase, since a grey file forces 8 bits even when 24 were asked for.
  const int32_t depth = (PixelFormat == jf_8Bit || ctx->D.out_color_space == JCS_GRAYSCALE) ? 8 : 24;
  Progress(this, ps_Starting, 0, false, TRect{0, 0, 0, 0}, std::string());
  TRef<TFastDIB> dib;
  std::string error;
  bool paletteBuilt = false;
  bool ok = StartPhase(ctx.get());
  if (!ok) error = ctx->Err.Text;
  if (ok) {
    // An allocation failure is held back like a library error, so that ps_Ending is still sent.
    try {
      dib = New<TFastDIB>();
      // The library writes every row, so the block is not cleared first; rows a decode leaves
      // unwritten are cleared below.
      dib->SetSizeForOverwrite(int32_t(ctx->D.output_width), int32_t(ctx->D.output_height), depth);
    } catch (const std::exception& e) {
      ok = false;
      error = e.what();
    }
  }
  if (ok) {
    int32_t written = 0;
    ok = DecodePhase(ctx.get(), dib->Scanlines.data(), dib->AbsHeight, depth, Palette, &PaletteCount,
                     &paletteBuilt, &written);
    if (!ok) error = ctx->Err.Text;
    // With 100 rows and 90 written, n runs 90..99 and clears memory rows 9..0, the bottom of the
    // picture.
    for (int32_t n = written; ok && n < dib->AbsHeight; ++n)
      std::memset(dib->Scanlines[size_t(dib->AbsHeight - 1 - n)], 0, size_t(dib->BWidth));
  }
  if (ok && depth == 8)
    for (int32_t i = 0; i < PaletteCount; ++i)
      dib->Colors[i] = TFColorA{Palette[i].B, Palette[i].G, Palette[i].R, 0};
  Progress(this, ps_Ending, 100, paletteBuilt, TRect{0, 0, 0, 0}, std::string());
  if (!ok) throw EJPEGError(error);
  return New<TDibBitmap>(dib.Detach(), true, depth == 8 ? PF_GRAY8 : PF_BGR8);
}

}  // namespace orv
