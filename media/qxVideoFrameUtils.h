#pragma once
// Video frames on the 3D screen. TVideoFrameFactory3D, made once per playback engine for its screen,
// makes frame slots whose pictures are T3DYUV images and holds the video shaders; TVideoFrame3D
// draws one slot (blended with the next one when interpolation is on) with its colour conversion,
// field deinterlacing, chroma key and a two-table colour grade, as a plain quad or with anti-aliased
// edges. Video objects draw their frames through DrawEx while the scene drawer draws the slide.
//
// Threads: drawing on the main thread, inside the frame's scene; the slots it draws are play frames,
// which the decode thread no longer writes.

#include <cstdint>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "drawing/DrawManager3D3.h"
#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "media/YUVImage.h"
#include "media/qxVideoFrameExtractor.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

enum TDrawingStage : uint8_t { ds_Progressive, ds_FirstInterlaceFrame, ds_SecondInterlaceFrame };

struct TChromakeyParams {
  bool Enabled = false;
  T3DPoint Key{0, 0, 0};  // the key colour as Y, U, V in X, Y, Z (0..1); the luma is not used
  float Tolerance = 0;
};

// The drawing parameters of one DrawEx call (the open options of a clip are a record of the same
// name in qxVideoSource).
namespace qxVideoFrameUtils {
struct TVideoExtParams {
  float Opacity = 100;  // percent
  bool Antialias = false;
  TDrawingStage Stage = ds_Progressive;
  TFloatRect TexRect{0, 0, 0, 0};  // the part of the frame to show, in pixels of the full-size plane
  TChromakeyParams Chromakey;
  bool Spare = false;  // not read by the drawing
  TColorGradeParams ColorGrade;
  TVideoColorSpace ColorSpace = vcs_BT709;
  double InterpProp = 0;  // the weight of the next frame when two are blended
};
}  // namespace qxVideoFrameUtils

class TVideoFrame3D;

class TVideoFrameFactory3D : public TVideoFrameFactory {
 public:
  // The shaders (only ShaderVideo without AllShaders) and the identity tables on the screen, which
  // must outlive the factory.
  TVideoFrameFactory3D(T3DScreen* screen, bool allShaders);
  void Dispose() override;
  // A 3D slot for the source on the factory's screen.
  TRef<TVideoFrame> AllocVideoFrame(TVideoSource* source, int32_t reduction = 0) override;

  T3DScreen* Screen = nullptr;  // not owned
  TRef<TShader> ShaderVideo;
  TRef<TShader> ShaderVideoPlain;     // ShaderVideo for tables that hold the identity (no table read)
  TRef<TShader> ShaderVideoOneTable;  // ShaderVideo for a mix of 0 (the first table alone)
  TRef<TShader> ShaderDeinter;
  TRef<TShader> ShaderChroma;
  TRef<TShader> ShaderChromaDeinter;
  TRef<TShader> ShaderVideo2;
  TRef<TShader> ShaderRGBCube;
  TRef<TShader> ShaderRGBLinear;
  // The plain identity tables, bound for a frame whose grade brings no tables: such a frame shows
  // the conversion of its colour space alone. The change from the clip's colour space into the
  // show's profile is the drawing object's grade (a video object's own table, or its group's), so a
  // table converting from one fixed space here would convert clips of every other space wrongly and
  // convert a grouped clip twice.
  TRef<TCustomColorGradeTexture> IdentityLutA;
  TRef<TCustomColorGradeTexture> IdentityLutB;
};

class TVideoFrame3D : public TVideoFrame {
 public:
  // The base slot, and a frame image of the source's size: one RGBA plane for frames with alpha,
  // else 8-bit YUV planes (a gray plane where the device lacks luminance textures).
  // The frame image made at the reduction (T3DYUV::SetReduction).
  TVideoFrame3D(TVideoSource* source, T3DScreen* screen, int32_t reduction = 0);
  void Dispose() override;
  // Decodes the source's current frame straight into the textures.
  void UpdateImage(TVideoSource* source) override;
  // The frame image's planes at that reduction (frames with alpha stay whole).
  void SetReduction(int32_t level) override;

  // Draws the slot, blended with Next (nil: alone), placed by Origin, Center, AxisX and AxisY as the
  // screen's quads are. A slot without a factory or an empty TexRect is an assertion, and nothing is
  // drawn.
  void DrawEx(TVideoFrame3D* next, const T3DPoint& origin, const TFloatPoint& center, const T3DVector& axisX,
              const T3DVector& axisY, const qxVideoFrameUtils::TVideoExtParams& params);
  // The whole frame of a clip without alpha as one opaque quad, with the BT.2020 coefficients and the
  // factory's identity tables.
  void Draw(const T3DPoint& origin, const TFloatPoint& center, const T3DVector& axisX,
            const T3DVector& axisY);

  TVideoFrameFactory3D* Factory = nullptr;  // the factory that made the slot; not owned
  T3DScreen* Screen = nullptr;              // not owned
  TRef<T3DYUV> YUV;
};

}  // namespace orv
