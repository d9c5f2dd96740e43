/*
 * Turns HEIF bytes into tightly packed RGBA pixels and RGBA pixels into HEIC bytes through
 * libheif, and fills the decoding hooks while the unit runs. Decoding goes from a signature check
 * through the primary image's size check to the pixel copy, and takes the colour profile last.
 * Encoding copies the pixels into a libheif image, compresses it and has the library write the
 * result through a callback. Each libheif object goes into an owning pointer once the call that
 * made it succeeds, so an early return releases what exists so far.
 */
#include "imaging/heif/HeifCodec.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "foundation/qxUnits.h"
#include "imaging/PixelBudget.h"

namespace orv {

namespace {

// Locals are destroyed in reverse order, so handles, images and encoders declared after their
// context are released before it.
struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TEncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};

using TContextPtr = std::unique_ptr<heif_context, TContextFree>;
using THandlePtr = std::unique_ptr<heif_image_handle, THandleFree>;
using TImagePtr = std::unique_ptr<heif_image, TImageFree>;
using TEncoderPtr = std::unique_ptr<heif_encoder, TEncoderFree>;

// True means failure, so a call can be wrapped in an if that returns at once. On success the error
// text is left untouched.
bool Failed(const heif_error& err, std::string& error) {
  if (err.code == heif_error_Ok) return false;
  error = err.message ? err.message : "libheif error";
  return true;
}

// Appends, because the library may deliver the file in pieces; userdata is the byte buffer that
// EncodeHeic passes to heif_context_write.
heif_error WriteToBytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<TBytes*>(userdata);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

void StartHeifCodec() {
  IsHeifDataHook = &IsHeifData;
  DecodeHeifHook = &DecodeHeif;
}

void EndHeifCodec() {
  // A hook that someone else has replaced since the start is left in place.
  if (IsHeifDataHook == &IsHeifData) IsHeifDataHook = nullptr;
  if (DecodeHeifHook == &DecodeHeif) DecodeHeifHook = nullptr;
}

const TUnitRegistration HeifCodecUnit(uo_HeifCodec, "HeifCodec", &StartHeifCodec, &EndHeifCodec);

}  // namespace

bool IsHeifData(std::span<const uint8_t> data) {
  // The box size fills bytes 0 to 3 and the box type bytes 4 to 7; the length test comes first so
  // the compare stays inside the data.
  if (data.size() < 12 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
  // The library takes an int length, and the cap keeps the cast from overflowing: 5,000,000 bytes
  // are passed as 65536, 300 bytes as 300.
  const int len = int(std::min<size_t>(data.size(), 1 << 16));
  return heif_check_filetype(data.data(), len) == heif_filetype_yes_supported;
}

bool DecodeHeif(std::span<const uint8_t> data, THeifPixels& out, std::string& error) {
  out = THeifPixels{};
  if (!IsHeifData(data)) {
    error = "not a HEIF file";
    return false;
  }
  TContextPtr ctx(heif_context_alloc());
  if (!ctx) {
    error = "no libheif context";
    return false;
  }
  // The context reads straight from the caller's bytes, so they must stay valid until ctx is
  // destroyed at the end of this call.
  if (Failed(heif_context_read_from_memory_without_copy(ctx.get(), data.data(), data.size(), nullptr), error))
    return false;
  heif_image_handle* rawHandle = nullptr;
  if (Failed(heif_context_get_primary_image_handle(ctx.get(), &rawHandle), error)) return false;
  THandlePtr handle(rawHandle);
  // The handle gives the size before any pixels are decoded, so an oversized image is refused
  // before that memory is spent.
  const int32_t w = heif_image_handle_get_width(handle.get());
  const int32_t h = heif_image_handle_get_height(handle.get());
  // libheif's 32-bit picture and the bitmap made of it.
  if (w <= 0 || h <= 0 || !WithinImageBudget(w, h, 8)) {
    error = "image size out of range";
    return false;
  }
  heif_image* rawImage = nullptr;
  if (Failed(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                               nullptr),
             error))
    return false;
  TImagePtr image(rawImage);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int32_t iw = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int32_t ih = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The copy below relies on the checked size and on full rows: a width of 100 needs a stride of
  // at least 400.
  if (!plane || iw != w || ih != h || stride < 4 * w) {
    error = "decoded image has an unexpected layout";
    return false;
  }
  out.Width = w;
  out.Height = h;
  out.HasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  out.Premultiplied = out.HasAlpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
  const size_t row = size_t(w) * 4;
  out.Rgba.resize(row * size_t(h));
  // Rows are copied singly because the library may pad them: at width 101 a row is 404 bytes, and
  // with a stride of 416 row 2 moves from offset 832 to 808.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(out.Rgba.data() + row * size_t(y), plane + size_t(stride) * size_t(y), row);

  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
  // Only these two types carry ICC bytes; for others Icc stays empty.
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (size > 0) {
      out.Icc.resize(size);
      // An unreadable profile does not fail the decode, so its message is kept out of the caller's
      // error text.
      std::string ignored;
      if (Failed(heif_image_handle_get_raw_color_profile(handle.get(), out.Icc.data()), ignored))
        out.Icc.clear();
    }
  }
  return true;
}

bool EncodeHeic(int32_t w, int32_t h, std::span<const uint8_t> rgba, bool withAlpha, TBytes& out,
                std::string& error, std::span<const uint8_t> icc) {
  out.clear();
  // Source rows must be packed without padding. A 2 x 2 image needs 16 bytes, and a longer buffer
  // is accepted with its excess unread.
  if (w <= 0 || h <= 0 || rgba.size() < size_t(w) * size_t(h) * 4) {
    error = "bad pixel buffer";
    return false;
  }
  TContextPtr ctx(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (Failed(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder), error))
    return false;
  TEncoderPtr encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), 90);
  heif_image* rawImage = nullptr;
  const heif_chroma chroma = withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (Failed(heif_image_create(w, h, heif_colorspace_RGB, chroma, &rawImage), error)) return false;
  TImagePtr image(rawImage);
  if (Failed(heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8), error)) return false;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const int bpp = withAlpha ? 4 : 3;
  // The source has 4 bytes per pixel but the target may have 3, in which case the alpha byte is
  // dropped. At width 10, pixel x 3, y 2 is read from offset 92 and written, without alpha, at 2 *
  // stride + 9.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(plane + size_t(stride) * size_t(y) + size_t(x) * size_t(bpp),
                  rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, size_t(bpp));
  // The profile has to be attached before the encode call to get into the file; unlike in
  // decoding, a failure here ends the work.
  if (!icc.empty() &&
      Failed(heif_image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size()), error))
    return false;
  if (Failed(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr), error))
    return false;
  // The 1 is the version of the writer interface.
  heif_writer writer{1, WriteToBytes};
  return !Failed(heif_context_write(ctx.get(), &writer, &out), error);
}

}  // namespace orv
