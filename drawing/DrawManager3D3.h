#pragma once
// The scene drawer. Everything a frame shows (slides, their objects, dialog slides, the overlay) is a
// tree of draw items handed to one T3DDrawer, which owns the drawing state of one 3D screen: it places
// each item's scene in the current render target through a screen state, draws an item directly or
// through an offscreen group (for an opacity that applies to the item's whole content, or a colour
// grade of it), opens and closes the scene around the outermost item, and reads a finished frame
// back. Items draw their content through the drawer's operations while the frame is being drawn.
// It also draws the running transition between two slides: plainly, through the transition filter of
// the slides' transition record (the slide rendered into the effecter's buffer and shown through the
// filter's mesh), or, for transitions made of a slide's own objects, through that slide with both
// pictures in its buffers.
//
// Main thread only; the drawer's lock is taken only by Init, so that its shaders are made once.

#include <array>
#include <cstdint>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "drawing/Dev3DEffects2.h"
#include "drawing/Dev3DFilters2.h"
#include "drawing/qxBoxAntialiaser.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxRenderTargets.h"
#include "drawing/qxTextureSource.h"
#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/vuViziriv2.h"
#include "imaging/qxImage.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

class T3DDrawer;
class TZylFilter;

enum TColorGradeType : uint8_t { cgt_None, cgt_Cube, cgt_Linear };

// The colour grade of a draw item or a video frame: Mix (0..1) blends from table A to table B; cube
// grades take 3D tables, linear grades flat ones.
struct TColorGradeParams {
  float Mix = 0;
  TCustomColoringTexture* LutA = nullptr;  // not owned
  TCustomColoringTexture* LutB = nullptr;  // not owned
  TColorGradeType Type = cgt_None;
};
inline constexpr TColorGradeParams DEFCOLORGRADEPARAMS{};

// rm_Screen: frames are presented; rm_Bitmap: frames are not presented and can be read back.
enum TRenderMode : uint8_t { rm_Screen, rm_Bitmap };

enum TFilteringMode : uint8_t { fm_Nearest, fm_Bilinear, fm_Default };

// How an image is drawn (DrawImage, PreloadImage).
struct TBitmapExtParams {
  // Antialias the four edges of the quad.
  bool Antialias = false;
  // The image's colours are premultiplied by alpha.
  bool Premultiplied = false;
  float Opacity = 100;  // percent
  TFilteringMode Filtering = fm_Default;
  // The part of the image to draw, in pixels of the full-size image; empty: all of it.
  TFloatRect SrcRect{0, 0, 0, 0};
  // Handed to the tiled texture: its tint (the colour the tiles are modulated with) and whether it
  // applies. A colour grade turns the tint on as well.
  bool Colorize = false;
  TFColor ColorizeColor{255, 255, 255};
  // The level of the image store to use; the image is drawn 2^MipLevel times the level's pixels.
  int32_t MipLevel = 0;
  // Handed over for the tiled texture, which has no use for it.
  float TexValue = 0;
  // The image is a grid of TileCols x TileRows separate tiles.
  bool Tiled = false;
  int32_t TileCols = 1;
  int32_t TileRows = 1;
  // Handed over for the tiled texture, which has no use for it.
  TFColorA TintColor{255, 255, 255, 255};
  TColorGradeParams ColorGrade{};
  // 2 draws the image as a height map turned into normals.
  int32_t DrawMode = 0;
};
inline constexpr TBitmapExtParams DEFBITMAPEXTPARAMS{};

// Where a box's Color1 sits; Color2 sits opposite.
enum TBoxDirection : uint8_t {
  d_TopLeft,
  d_TopRight,
  d_BottomRight,
  d_BottomLeft,
  d_Bottom,
  d_Top,
  d_Left,
  d_Right,
  d_Center
};

// How a box is drawn (DrawBox).
struct TBoxExtParams {
  bool AntialiasLeft = false;
  bool AntialiasTop = false;
  bool AntialiasRight = false;
  bool AntialiasBottom = false;
  TBoxDirection Direction = d_Center;
  TFColorA Color1{0, 0, 0, 255};
  TFColorA Color2{0, 0, 0, 255};
  // In units of the two axes.
  TFloatSize Size{1, 1};
  float Opacity = 100;  // percent
  TColorGradeParams ColorGrade{};
};
inline constexpr TBoxExtParams DEFBOXEXTPARAMS{};

// The abstract drawable of slides, objects, the root item and the overlay. The fields belong to the
// drawer: subclasses must not use them for anything else.
class TDrawItem : public TRefObject {
 public:
  void Dispose() override;

  // ModifiedFlag1 or ModifiedFlag2.
  virtual bool GetModified();
  // Whether GetModified also tells what the passing of time changes in the item's picture (a move
  // along key frames, the next frame of a clip, a fade). An item that cannot tell answers false, and
  // its owner then counts it changed whenever the item's time moves, so that it never stands still
  // on the screen while it moves.
  virtual bool TellsTimedChanges();
  // Positive values blur, negative ones sharpen; 0 by default.
  virtual float GetBlur();
  // Percent, 0..100; 100 by default.
  virtual float GetOpacity();
  // The opacity applies to the item's whole rendered content (a group).
  virtual bool IsOpacityInheritable();
  // The colour grade applies to the item's whole rendered content (a group).
  virtual bool IsColorisationInheritable();
  virtual bool IsInEditor();
  virtual int32_t GetBlurType();
  virtual double GetBokehCoeff();
  virtual double GetBokehAngle();
  // DEFCOLORGRADEPARAMS by default.
  virtual TColorGradeParams GetColorGrade(T3DDrawer* drawer);
  // Draws the item's content through the drawer's operations.
  virtual void DrawTo(T3DDrawer* drawer) = 0;
  // Uploads what the item will need soon; nothing by default.
  virtual void PreloadEx(T3DDrawer* drawer, double time1, double time2);

  // The pooled target holding the item while it is sharpened; nil otherwise.
  TRef<TRenderTargetTexture> UnsharpTarget;
  // The pixel area the item's content touches while it is blurred.
  TRect BlurRect{0, 0, 0, 0};
  // Set while the drawer renders the item offscreen for its own blur or sharpening.
  bool Busy = false;
  TScreenState UnsharpState{};
  TScreenState BlurState{};
  // Set by the item's owner when its content changes.
  bool ModifiedFlag1 = false;
  bool ModifiedFlag2 = false;
  // Set while the drawer renders the item into a transition buffer.
  bool InSlideEffect = false;
};

// The temporary item through which a transition filter emits its mesh into the controller the drawer
// prepared: drawing it runs the filter's GenPhase.
class TEffectItem : public TDrawItem {
 public:
  void DrawTo(T3DDrawer* drawer) override;

  TDrawFilter* Filter = nullptr;         // not owned
  TEffController* Controller = nullptr;  // not owned
};

// The base of transitions made of a slide's own objects (the playback engine derives the real one):
// the drawer renders the outgoing slide into buffer 0 and the incoming one into buffer 1 of its
// effecter, hands both to the filter and draws the filter's slide, whose objects show them. Such a
// filter emits no mesh.
class TSlideEffFilter : public TDrawFilter {
 public:
  void Dispose() override;
  void GenPhase(TEffController*) override {}

  // Makes the effecter's two buffers the pictures the slide's objects show.
  virtual void PushBuffersIntoImageTags(TCustomD3DEffecter* effecter) = 0;
  virtual void RemoveBuffersFromImageTags() = 0;
  // Uploads what the slide will need.
  virtual void Preload(T3DDrawer* drawer) = 0;
  // The relative phase, 0..1.
  virtual void SetPhase(float phase) = 0;
  virtual void SetBGParams(TDrawItem* outgoing, TDrawItem* incoming) = 0;

  // Copied into both slides' InSlideEffect while their buffers are drawn.
  bool EffectMode = false;
  // The slide whose objects show the two buffers (owned).
  TRef<TDrawItem> EffectItem;
};

// The free notification of a frame image: (owner, image), called when the image is freed.
using TYUVDisposeEvent = TMethod<void(TRefObject* owner, TRefObject* image)>;
// Makes a frame image (width x height; one RGBA plane, or YUV planes of 16 bits when Is16Bit) on the
// screen, with OnDispose as its free notification; nil when it cannot. Main thread.
using TAllocYUVProc = TRef<TRefObject> (*)(T3DScreen* screen, int32_t width, int32_t height, bool isRGBA,
                                           bool is16Bit, const TYUVDisposeEvent& onDispose);
// Frees a frame image's textures and clears its free notification (the image itself lives on with
// its holders). Main thread.
using TReleaseYUVProc = void (*)(TRefObject* image);
// Filled together by the video folder at its unit start; nil until then (AllocYUV answers nil).
extern TAllocYUVProc ALLOCYUV;
extern TReleaseYUVProc RELEASEYUV;

class T3DDrawer : public TRefObject {
 public:
  // Stores the screen (not owned; it must outlive the drawer) and makes the texture source; nothing
  // on the device is made here.
  explicit T3DDrawer(T3DScreen* screen);
  void Dispose() override;

  // Makes every missing shader and post filter, then the buffers. Safe to call repeatedly.
  void Init();
  void Lock();
  void Unlock();
  // The screen exists and has a usable renderer.
  bool GetInited() const;
  TShaderAwaliability CanUseShader() const;
  void Clear(const TFColorA& color, bool flag);
  void ClearEx(const TFColorA& color, const TRect& r);

  // Draws one item with a screen state; the state before is restored afterwards, also when the item
  // raises (the exception passes on).
  bool DrawItem(TDrawItem* item, const TScreenState& state);
  // Draws one item with the current state: directly, or as a group.
  bool DrawItemWithoutScreenState(TDrawItem* item);
  // Draws the item itself; the outermost call opens the scene before and closes it after.
  bool DrawItemInt(TDrawItem* item);
  // CreateBuffersIfNeeded, then the screen's BeginScene.
  void BeginDraw();
  // The screen's EndScene, presenting only in rm_Screen.
  bool EndDraw();
  // Refreshes ViewportRect, Eye and the pools from the screen's current viewport, the filters and the
  // transition effecter.
  void CreateBuffersIfNeeded();

  // The transition from Outgoing (drawn with State) to Incoming (drawn at IncomingSize, centred in
  // State's viewport) at the phase of the transition record Filter, whose filter the drawer makes
  // (and keeps while the rounded scene rectangle stays the same); without a record only Outgoing is
  // drawn, and without a filter or outside its length only Incoming. Called inside a frame (an
  // item's DrawTo); called outside one, it draws one frame of its own.
  void DrawItemsFiltered(TDrawItem* outgoing, TDrawItem* incoming, TZylFilter* filter,
                         const TScreenState& state, const TFloatSize& incomingSize);
  // Renders Item with State into the effecter's buffer (edges repeated with ExpandEdges) and answers
  // the controller its mesh goes to.
  TEffController* GetEffController(TDrawItem* item, bool expandEdges, const TScreenState& state);
  // The effecter's callback: draws EffectDrawItem with EffectState.
  void _OnDrawScreen(const TPoint& topLeft, const TPoint& bottomRight);

  // S mapped into a pooled target of the viewport's size.
  static TScreenState GetStateForRT(const TScreenState& state);
  // S with the scene rectangle centred in the viewport, in viewport pixels (transition triangles).
  static TScreenState GetStateForFilter(const TScreenState& state);
  // Sets on the screen the state of the rectangle R at centre C, one scene unit per pixel.
  void SetStateForRect(const TFloatRect& r, const TFloatPoint& center);
  // Sets on the screen the one-to-one state of the viewport's size at Offset.
  void SetIdentityState(const TFloatPoint& offset);
  // The scene rectangle of CurState, each edge rounded to the nearest integer (ties to even).
  TRect GetViewport() const;
  // Pixels per scene unit of CurState; 1 when its scene width is not above 0.
  double GetWidthForBlur() const;
  // Pushes the shader and makes it the renderer's operator; nil pops, and the new top's operator (or
  // none) becomes current.
  void SetShader(TShader* shader);

  // rm_Bitmap: the back buffer read into Bitmap (false without a renderer); rm_Screen: true, nothing
  // read.
  bool GetBuffer(TSysBitmap* bitmap);
  // The frame as a PF_BGR8 image of the screen's size; nil when it cannot be read.
  TRef<TImage> GetImage();

  // Size A scaled with its aspect kept: within B but never grown (Min), within B (Fit), covering B
  // (Cover). Sizes without area give (0, 0).
  static TSize MinSizeKeepAspect(const TSize& a, const TSize& b);
  static TSize FitSizeKeepAspect(const TSize& a, const TSize& b);
  static TSize CoverSizeKeepAspect(const TSize& a, const TSize& b);
  // Gets the image's texture for these parameters and uploads all of it. Any thread.
  void PreloadImage(TImage* image, const TBitmapExtParams& params);
  // Draws the image so that its pixel Pivot lies at P and one image pixel spans XAxis and YAxis (in
  // scene units of the current state): a texture carried in the image's tags, else the image's tiled
  // texture from the texture source.
  void DrawImage(TImage* image, const TBitmapExtParams& params, const T3DPoint& p, const TFloatPoint& pivot,
                 const T3DVector& xAxis, const T3DVector& yAxis);
  // A flat or gradient box: Size units of the axes from the point at Pivot units before P.
  void DrawBox(const T3DPoint& p, const TFloatPoint& pivot, const T3DVector& xAxis, const T3DVector& yAxis,
               const TBoxExtParams& params);
  // The parallelogram P1, P2, P3, P2 + P3 - P1 at depth 0; the colour's alpha counts twice.
  void DrawParallBox(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3,
                     const TFColorA& color);
  // A frame of width Border around a rectangle of Size on the basis (P, XAxis, YAxis), as four boxes
  // whose outer edges only are antialiased (when Antialias is set).
  void DrawBorderBoxes(const T3DPoint& p, const T3DVector& xAxis, const T3DVector& yAxis,
                       const TFColorA& color, bool antialias, const TFloatPoint& pivot,
                       const TFloatSize& border, const TFloatSize& size, float opacity);
  // Paints the parts of the screen's viewport outside GetViewport with the opaque colour.
  void DrawHider(const TFColor& color);
  // The viewport (mask) object: ContentItem (over Image tiled, when given) composed through MaskItem
  // by Mode: 0 a grey or coloured mask, 1 a normal map displacing the content by Shift, 2 the same
  // per colour channel scaled by ChannelShift (red, green, blue), 3 a gradient revealing the content
  // as Opacity grows (Shift.x the soft band in percent); other modes compose as 3. Nothing without
  // shaders.
  void DrawViewport(TDrawItem* maskItem, TDrawItem* contentItem, TImage* image, double opacity, int32_t mode,
                    const TFlatVector& shift, const std::array<float, 3>& channelShift);

  // Item blur with the item's blur type, Amount in pixels; the item is drawn into a pooled target and
  // filtered back.
  void Make_Blur_Levels(TDrawItem* item, float amount);
  // Item sharpening by Amount percent.
  void MakeUnsharp(TDrawItem* item, float amount);
  // Blurs everything drawn in between by Amount scene units (over the whole viewport with Whole); a
  // second start before the end is ignored.
  void StartBlurring();
  void EndBlurring(float amount, bool whole);
  // Sharpens everything drawn in between by Amount percent.
  void StartUnsharping();
  void EndUnsharping(float amount);
  // Sub-frames drawn between the start and each step are summed: each step makes the sum
  // (sum + current A) B; the end draws the sum.
  void StartMotionBlur();
  void MotionBlurStep(double a, double b);
  void EndMotionBlur();
  // Lends a cleared TargetPool target and binds it; EndCustEffBg unbinds it. The caller hands the
  // target to DrawTargetWithAlpha, which draws it back with Alpha and returns it to the pool.
  TRef<TRenderTargetTexture> StartCustEffBg();
  void EndCustEffBg();
  void DrawTargetWithAlpha(TRef<TRenderTargetTexture> target, uint8_t alpha, const TScreenState& state);
  // The blur bookkeeping: a drawn image quad (the source rectangle's corners placed on the basis
  // with the pivot) or four drawn corners grow the area of every item being blurred and of the frame
  // blur.
  void UpdateBlurAroundBox(const T3DBasis& basis, const TFloatPoint& pivot, const TFloatRect& srcRect,
                           const T3DVector& xAxis, const T3DVector& yAxis);
  void UpdateBlurAroundBox2(const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3, const T3DPoint& p4);
  // The pixel position of a scene point in the current state.
  TFloatPoint ProjectPoint(const T3DPoint& p) const;

  // A frame image of the screen through ALLOCYUV, listed until it is freed or the drawer goes; the
  // caller holds the one reference. Nil without the hook.
  TRef<TRefObject> AllocYUV(int32_t width, int32_t height, bool isRGBA, bool is16Bit);
  // The free notification of listed frame images: takes the image off the list.
  void RemoveYUV(TRefObject* owner, TRefObject* image);

  TRef<TCriticalSection> FLock;
  T3DScreen* Screen = nullptr;  // not owned
  TRef<TRenderTargetManager> TargetPool;
  TRef<TRenderTargetManager> AccumPool;
  TRef<TRenderTargetManager> SmallTargetPool;
  TRef<TTextureSource> TextureSource;
  TScreenState CurState{};
  TScreenState FrameUnsharpState{};
  TScreenState FrameBlurState{};
  TRect FrameBlurRect{0, 0, 0, 0};
  TScreenState MotionState{};
  TScreenState EffectState{};
  TFlatVector ViewportShift{0, 0};
  double ImageScaleX = 1.0;
  double ImageScaleY = 1.0;
  int32_t DrawDepth = 0;
  TRef<TList> BlurItems;  // not counted
  T3DPoint Eye{0, 0, 0};
  TFloatSize UnsharpSize{0, 0};
  TRef<TCustomD3DEffecter> Effecter;
  TDrawItem* EffectDrawItem = nullptr;  // only while a transition buffer is filled
  TRef<TRenderTargetTexture> FrameUnsharpTarget;
  TRef<TRenderTargetTexture> FrameBlurTarget;
  // The shaders Init makes, in the order of its table.
  TRef<TShader> UnsharpShader;
  TRef<TShader> VideoMaskShader;
  TRef<TShader> ColorGradingShader;
  TRef<TShader> ColorGradeLinearShader;
  TRef<TShader> ColorGradePremShader;
  TRef<TShader> ColorGradeLinearPremShader;
  TRef<TShader> MotionBlurShader;
  TRef<TShader> NormalMapShader;
  TRef<TShader> ChromaMapShader;
  TRef<TShader> HeightMapShader;
  TRef<TShader> Premul4Shader;
  TRef<TShader> Premul3Shader;
  TRef<TShader> GradMaskShader;
  TRef<TBlurFilter> BlurFilter;
  TRef<TDirectionBlurFilter> DirectionBlurFilter;
  TRef<TNormalMapEnlargeFilter> NormalMapFilter;
  TRef<TBoxAntialiaser> BoxAntialiaser;
  TRect ViewportRect{0, 0, 0, 0};
  bool SlideEffectActive = false;
  TRef<TRenderTargetTexture> MotionCurrent;
  TRef<TRenderTargetTexture> MotionAccum;
  TRef<TList> ShaderStack;  // not counted: the shader fields hold them
  TRenderMode RenderMode = rm_Screen;

  // The identity tables that stand in for a colour grade's missing table, made on first use.
  TRef<TCustomColorGradeTexture> IdentityVolume;
  TRef<TCustomColorGradeTexture> IdentityFlat;
  TRef<TList> YUVImages;  // not counted: their holders own them

 private:
  // Runs Body inside the drawing depth; the outermost call opens the scene around it and answers
  // EndDraw, deeper ones answer true. An exception closes an opened scene and passes on.
  template <class TBody>
  bool InFrame(TBody body);
  // The item through a pooled target, drawn back with the item's opacity and colour grade.
  bool DrawGroup(TDrawItem* item, float opacity);
  // The device texture of a grade's table, or of the identity table of the grade's kind when the
  // table is missing or has no device texture yet.
  TRef<T3DTexture> GradeTable(TCustomColoringTexture* table, TColorGradeType type);
  // The blur branch of DrawItemWithoutScreenState: the item blurred (Blur > 0) or sharpened.
  void DrawBlurred(TDrawItem* item, float blur);
  // Pushes Shader with a grade's tables on stages 1 and 2 and its mix in constant 0; PopGrade pops it
  // and clears the stages.
  void PushGrade(TShader* shader, const TColorGradeParams& grade);
  void PopGrade();
  // The sharpening pass: Target drawn back through UnsharpShader at State's viewport.
  void DrawUnsharp(TRenderTargetTexture* target, const TScreenState& state, float amount);
  // What a frame that raised leaves open: the render targets bound since it began, and the bracket
  // effects' targets, so that the next frame starts clean.
  void AbandonFrame(int32_t targetDepth);
  // R within (0, 0) and the size of ViewportRect.
  TFloatRect ClipToViewport(const TFloatRect& r) const;
  // The two branches of DrawItemsFiltered: the slide-made transition and the classic ones.
  void DrawSlideEffect(TSlideEffFilter* filter, TDrawItem* outgoing, TDrawItem* incoming,
                       const TScreenState& state, const TScreenState& local, const TRect& r,
                       const TFloatSize& incomingSize, double p);
  void DrawThroughFilter(TDrawFilter* filter, TDrawItem* outgoing, TDrawItem* incoming,
                         const TScreenState& state, const TScreenState& local, double p);

  // Offscreen backgrounds bound by StartCustEffBg and not yet unbound.
  int32_t FCustEffBgOpen = 0;
};

}  // namespace orv
