// The shaders of T3DScreen: the base shaders picked by draw flags, generated shaders for other flags,
// and the screen object that holds a device shader.

#include <algorithm>
#include <string>
#include <string_view>

#include "render3d/BaseShaders.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

namespace {

bool TexturePremultiplied(std::span<T3DTexture* const> textures, int32_t i) {
  return i < int32_t(textures.size()) && textures[size_t(i)] && textures[size_t(i)]->Premultiplied;
}

// The shader's device shader remembers what it was picked for.
TShader* RecordFlags(TShader* shader, TDrawFlags flags) {
  if (shader && shader->Operator && shader->Operator->Shader) shader->Operator->Shader->Flags = flags;
  return shader;
}

}  // namespace

std::string GenerateShaderText(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count) {
  count = std::clamp<int32_t>(count, 0, int32_t(textures.size()));
  const bool textured = flags.Contains(df_Textures);
  std::string text;
  if (textured)
    for (int32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += "sampler s" + n + ": register(s" + n + ");";
    }
  text += "float4 main_ps(float2 coord: TEXCOORD0, float4 cl: COLOR0): COLOR{ ";
  text += "float4 res=cl;";
  if (textured)
    for (int32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += "float4 c" + n + "=tex2D(s" + n + ", coord);";
      if (TexturePremultiplied(textures, i)) text += "c" + n + ".rgb=c" + n + ".rgb/c" + n + ".a;";
      text += flags.Contains(df_Color) ? "res= c" + n + "*res;" : "res= c" + n + ";";
    }
  if (flags.Contains(df_Alpha)) text += "res=float4(res.rgb, res.a*cl.a);";
  if (count > 0 && TexturePremultiplied(textures, 0)) text += "res.rgb=res.rgb*res.a;";
  text += "return res;}";
  return text;
}

TShader* T3DScreen::GetShader(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count) {
  bool prem = count > 0 && TexturePremultiplied(textures, 0);
  int32_t slot = -1;
  const char* src = nullptr;
  TSrcBlendFactor blend = bf_Alpha;
  if (flags == TDrawFlags{df_Textures, df_Color, df_Alpha}) {
    slot = prem ? 0 : 3;
    src = prem ? BASEPREM1 : BASE1;
  } else if (flags == TDrawFlags{df_Textures, df_Alpha}) {
    slot = prem ? 1 : 4;
    src = prem ? BASEPREM2 : BASE2;
  } else if (flags == TDrawFlags{df_Textures}) {
    slot = prem ? 2 : 5;
    src = prem ? BASEPREM3 : BASE3;
  } else if (flags == TDrawFlags{df_Color, df_Alpha}) {
    slot = 6;
    src = BASE4;
  } else {
    return RecordFlags(GetGeneratedShader(flags, textures, count), flags);
  }
  if (prem && slot < 3) blend = bf_One;
  if (!BaseShaders[slot]) BaseShaders[slot] = New<TShader>(this, std::string(src), blend, 1);
  return RecordFlags(BaseShaders[slot].Get(), flags);
}

TShader* T3DScreen::GetGeneratedShader(TDrawFlags flags, std::span<T3DTexture* const> textures,
                                       int32_t count) {
  TShaderCompilerProc compile = SHADERCOMPILER;
  if (!compile) return nullptr;
  const std::string text = GenerateShaderText(flags, textures, count);
  // The same text compiles to the same program: one shader per text, owned by the screen, instead of
  // a new one per call that nobody would free.
  auto found = GeneratedShaders.find(text);
  if (found != GeneratedShaders.end()) return found->second.Get();
  TBytes code;
  if (!compile(text, sct_PS, code)) return nullptr;
  static constexpr std::string_view error = "Error: ";
  if (code.size() >= error.size() && std::equal(error.begin(), error.end(), code.begin())) return nullptr;
  T3DEngine* e = D3D();
  if (!e) return nullptr;
  const bool prem = count > 0 && TexturePremultiplied(textures, 0);
  TRef<TDevShader> dev = e->CreateDevShader(prem ? bf_One : bf_Alpha, 1);
  if (!dev) return nullptr;
  dev->SetCode(sct_PS, code);
  // Code the back end cannot build stops it with an exception; a generated program is optional, so
  // that gives no shader (the program is built here, before a screen object exists for it).
  if (GetInited()) {
    try {
      dev->GetOperator(Renderer.Get());
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  TRef<TShader> shader = New<TShader>(this, dev.Get());
  GeneratedShaders[text] = shader;
  return shader.Get();
}

// ---------------------------------------------------------------------------------------------
// TShader

TShader::TShader(T3DScreen* screen, TDevShader* devShader) : T3DObject(screen), DevShader(devShader) {
  GetOperator();
}

TShader::TShader(T3DScreen* screen, const std::string& source, TSrcBlendFactor blend, int32_t attachments)
    : T3DObject(screen) {
  if (T3DEngine* e = D3D()) {
    DevShader = e->CreateDevShader(blend, attachments);
    if (DevShader) DevShader->SetCodeStr(source);
  }
  GetOperator();
}

TDrawOperator* TShader::GetOperator() {
  if (!Operator && DevShader && Screen && Screen->GetInited())
    Operator = DevShader->GetOperator(Screen->Renderer.Get());
  return Operator.Get();
}

void TShader::Clear3DObjects() {
  Operator.Reset();
}

void TShader::Dispose() {
  Operator.Reset();
  DevShader.Reset();
  T3DObject::Dispose();
}

}  // namespace orv
