// A playing show of video slides against a bare viewer of the same clip, on the same renderer.
//
//   player_frames [--repetitions N] [--seconds S] [--folder DIR]
//   (ORV_PLAYER_PROGRAM=<path> plays the shows with another player program than the one built here)
//
// Makes (once, with the ffmpeg program) an H.264 clip of 1920 x 1080 and one of 3840 x 2160, six
// seconds each at 25 frames a second, and two shows of three slides that each play the clip over
// the whole slide in a window of 1920 x 1080 (one key point a clip, as the authoring program writes
// every object, so that the player knows the size each clip is shown at). Then, N times,
// alternating which side goes first:
//   - the player: the real orvandel-player program plays the show;
//   - the bare viewer (this program with --bare): FFmpeg decodes the clip on its own threads, each
//     picture goes into three plane textures (glTexSubImage2D), one draw with a plain YUV to RGB
//     shader fills the window, and the window is presented; at the clip's end it starts again.
// Both run as processes of their own on SDL's video driver of the environment (offscreen, llvmpipe
// unless SDL_VIDEODRIVER says otherwise) with the same frame counter preloaded (SwapCounter.cpp):
// it measures S seconds (8 by default) after 2 s of warm-up: frames presented per second and the
// process's CPU time per frame (every thread). The peak memory is the process's maximum resident
// set (wait4). The bare viewer draws into the drawable size the player had, so both fill the same
// pixels.
//
// Goals: the player's frame rate >= 0.8 x the bare viewer's and its CPU per frame <= 1.3 x (1080p);
// with the 2160p clip in the 1080p window its peak memory <= 1.5 x the bare viewer's.
//
// The two frame rates only compare where both sides are bound by the processor: the player presents
// at its own pace (66 to 70 frames a second here) whatever the clip's rate, while the bare viewer
// presents as fast as it decodes. With cores to spare the ratio says how fast the bare viewer runs,
// not how smoothly the player plays; pin both to as many cores as a small machine has, e.g.
//   DISPLAY=:1 SDL_VIDEODRIVER=x11 taskset -c 0,1 player_frames
// (a 1920 x 1080 window needs a display of that size, such as Xvfb's). The bare viewer's memory
// grows with the cores (FFmpeg decodes with a frame thread a core), so the memory goal is read with
// every core.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_opengl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "testsupport/Spawn.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The bare viewer

#define ORV_BARE_GL(X)                                 \
  X(PFNGLCREATESHADERPROC, glCreateShader)             \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)             \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)           \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)               \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)           \
  X(PFNGLATTACHSHADERPROC, glAttachShader)             \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)               \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)             \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                 \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                   \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)       \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)           \
  X(decltype(&::glGenTextures), glGenTextures)         \
  X(decltype(&::glBindTexture), glBindTexture)         \
  X(decltype(&::glTexParameteri), glTexParameteri)     \
  X(decltype(&::glTexImage2D), glTexImage2D)           \
  X(decltype(&::glTexSubImage2D), glTexSubImage2D)     \
  X(decltype(&::glPixelStorei), glPixelStorei)         \
  X(decltype(&::glViewport), glViewport)               \
  X(decltype(&::glDrawArrays), glDrawArrays)

struct TGL {
#define ORV_FIELD(type, name) type name = nullptr;
  ORV_BARE_GL(ORV_FIELD)
#undef ORV_FIELD
  bool Load() {
#define ORV_LOAD(type, name)                                         \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));       \
  if (!name) {                                                       \
    std::fprintf(stderr, "bare viewer: no GL function %s\n", #name); \
    return false;                                                    \
  }
    ORV_BARE_GL(ORV_LOAD)
#undef ORV_LOAD
    return true;
  }
};

// A triangle that covers the window; the picture's top row at the window's top.
const char* const kVertexText =
    "#version 330 core\n"
    "out vec2 t;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  t = vec2(p.x, 1.0 - p.y);\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Limited-range BT.709.
const char* const kFragmentText =
    "#version 330 core\n"
    "in vec2 t;\n"
    "out vec4 c;\n"
    "uniform sampler2D Y;\n"
    "uniform sampler2D U;\n"
    "uniform sampler2D V;\n"
    "void main() {\n"
    "  float y = (texture(Y, t).r - 0.0625) * 1.16438;\n"
    "  float u = texture(U, t).r - 0.50196;\n"
    "  float v = texture(V, t).r - 0.50196;\n"
    "  c = vec4(y + 1.7927411 * v, y - 0.5329090 * v - 0.2132483 * u, y + 2.1124017 * u, 1.0);\n"
    "}\n";

int RunBareViewer(const std::string& clip, int width, int height) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    std::fprintf(stderr, "bare viewer: cannot open %s\n", clip.c_str());
    return 1;
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return 1;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  decoder->thread_count = 0;  // FFmpeg's choice: one thread per core
  if (avcodec_open2(decoder, codec, nullptr) < 0) return 1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare viewer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        width, height, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  TGL gl;
  if (!context || !gl.Load()) {
    std::fprintf(stderr, "bare viewer: no OpenGL 3.3 context: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);
  auto compile = [&](GLenum kind, const char* text) {
    const GLuint s = gl.glCreateShader(kind);
    gl.glShaderSource(s, 1, &text, nullptr);
    gl.glCompileShader(s);
    return s;
  };
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexText));
  gl.glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentText));
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return 1;
  gl.glUseProgram(program);
  GLuint vao = 0;
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  GLuint textures[3] = {};
  gl.glGenTextures(3, textures);
  const char* names[3] = {"Y", "U", "V"};
  const int w = decoder->width, h = decoder->height;
  for (int i = 0; i < 3; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, i ? w / 2 : w, i ? h / 2 : h, 0, GL_RED, GL_UNSIGNED_BYTE,
                    nullptr);
    gl.glUniform1i(gl.glGetUniformLocation(program, names[i]), i);
  }
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  gl.glViewport(0, 0, dw, dh);

  // The next decoded picture; at the clip's end the file starts again.
  auto next = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(decoder, frame);
      if (r >= 0) return true;
      if (r == AVERROR_EOF) {
        avcodec_flush_buffers(decoder);
        if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
        continue;
      }
      if (r != AVERROR(EAGAIN)) return false;
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(decoder, nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
    }
  };
  for (bool running = true; running;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    if (!next()) break;
    for (int i = 0; i < 3; ++i) {
      gl.glActiveTexture(GL_TEXTURE0 + i);
      gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, frame->linesize[i]);
      gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i ? w / 2 : w, i ? h / 2 : h, GL_RED, GL_UNSIGNED_BYTE,
                         frame->data[i]);
    }
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The driver

struct TRun {
  bool Ok = false;
  double Fps = 0, CpuMsPerFrame = 0, PeakMB = 0;
  int Width = 0, Height = 0;
};

bool MakeClip(const std::string& path, int width, int height) {
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) return true;
  const std::string part = path + ".part.mp4";
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(width) +
      "x" + std::to_string(height) +
      ":rate=25:duration=6 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
      "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -an '" +
      part + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::filesystem::rename(part, path);
  return true;
}

// Three slides of 6 s, each playing the clip over the whole 1920 x 1080 slide, in a 1920 x 1080 window.
std::string WriteShow(const std::string& folder, const std::string& name, const std::string& clip) {
  std::string text =
      "[Main]\nopt_scr_full=0\nopt_scr_width=1920\nopt_scr_height=1080\n[Times]\nopt_slidescount=3\n";
  for (int i = 1; i <= 3; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(6000 * i) + "\n";
  for (int i = 1; i <= 3; ++i)
    text += "[Slide" + std::to_string(i) +
            "]\nbstyle=1\nbcolor=0\nobject Container:Root\nobject Clip:Video\nGUID=clip" + std::to_string(i) +
            "\nFileName=" + clip + "\nDuration=6000\nobject KeyPoint1:KeyPoint\nTime=0\nend\nend\nend\n";
  const std::string path = folder + "/" + name;
  std::ofstream(path) << text;
  return path;
}

TRun Run(std::vector<std::string> args, const std::string& result) {
  TRun run;
  std::filesystem::remove(result);
  std::vector<std::string> set{std::string("LD_PRELOAD=") + ORV_SWAP_COUNTER, "ORV_SWAP_RESULT=" + result};
  if (!std::getenv("SDL_VIDEODRIVER")) set.push_back("SDL_VIDEODRIVER=offscreen");
  if (!std::getenv("SDL_AUDIODRIVER")) set.push_back("SDL_AUDIODRIVER=dummy");
  orv::test::TSpawnOptions options;
  options.Environment = orv::test::EnvironmentWith(set);
  options.In = orv::test::TChildStream::Null();
  options.Out = orv::test::TChildStream::Null();
  // The programs' own diagnostics (FFmpeg's probing among them) go to a file beside the result.
  options.Err = orv::test::TChildStream::AppendFile(result + ".log");
  const pid_t pid = orv::test::Spawn(args, options);
  if (pid < 0) {
    std::fprintf(stderr, "cannot start %s\n", args.empty() ? "" : args[0].c_str());
    return run;
  }
  // The counter writes its line after warm-up and measurement; a bound catches a program that stalls.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  rusage usage{};
  bool ended = false;
  while (!std::filesystem::exists(result) && std::chrono::steady_clock::now() < deadline) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGTERM);
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wait4(pid, &status, WNOHANG, &usage) != pid) {
      if (std::chrono::steady_clock::now() > killAt) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  run.PeakMB = double(usage.ru_maxrss) / 1024.0;
  std::ifstream in(result);
  std::string word;
  long frames = 0;
  double seconds = 0, cpu = 0;
  char x = 0;
  if (in >> word >> frames >> word >> seconds >> word >> cpu >> word >> run.Width >> x >> run.Height &&
      frames > 0) {
    run.Ok = true;
    run.Fps = double(frames) / seconds;
    run.CpuMsPerFrame = cpu * 1000.0 / double(frames);
  } else {
    std::fprintf(stderr, "%s measured nothing\n", args.empty() ? "" : args[0].c_str());
  }
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

void Report(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  std::printf("  %-34s median %8.3f  range %8.3f .. %8.3f\n", what, Median(v),
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--bare")
    return RunBareViewer(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
  int repetitions = 5;
  std::string seconds = "8";
  std::string folder = std::filesystem::temp_directory_path().string() + "/orv-player-frames";
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--repetitions")
      repetitions = std::max(1, std::atoi(args[i + 1].c_str()));
    else if (args[i] == "--seconds")
      seconds = args[i + 1];
    else if (args[i] == "--folder")
      folder = args[i + 1];
  }
  std::filesystem::create_directories(folder);
  setenv("ORV_SWAP_SECONDS", seconds.c_str(), 1);
  const std::string clip1080 = folder + "/clip1080.mp4", clip2160 = folder + "/clip2160.mp4";
  if (!MakeClip(clip1080, 1920, 1080) || !MakeClip(clip2160, 3840, 2160)) {
    std::fprintf(stderr, "the ffmpeg program could not make the clips\n");
    return 1;
  }
  struct TCase {
    const char* Name;
    std::string Clip, Show;
    std::vector<double> Fps[2], Cpu[2], Peak[2], FpsRatio, CpuRatio, PeakRatio;
  };
  TCase cases[2] = {{"1080p", clip1080, WriteShow(folder, "show1080.zyl", clip1080), {}, {}, {}, {}, {}, {}},
                    {"2160p", clip2160, WriteShow(folder, "show2160.zyl", clip2160), {}, {}, {}, {}, {}, {}}};
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  // ORV_PLAYER_PROGRAM names another build of the player (a copy of an earlier one, say).
  const char* other = std::getenv("ORV_PLAYER_PROGRAM");
  const std::string player = other && *other ? other : ORV_PLAYER_PROGRAM;
  const std::string result = folder + "/swap-result.txt";
  for (int rep = 0; rep < repetitions; ++rep)
    for (TCase& c : cases) {
      TRun runs[2];
      // The player first in even repetitions, the bare viewer first in odd ones; the bare viewer takes
      // the drawable size the player had (1920 x 1080 until the player has run once).
      static int width = 1920, height = 1080;
      for (int k = 0; k < 2; ++k) {
        const int side = (rep + k) % 2;  // 0 player, 1 bare viewer
        if (side == 0)
          runs[0] = Run({player, "-filename", c.Show}, result);
        else
          runs[1] = Run({self, "--bare", c.Clip, std::to_string(width), std::to_string(height)}, result);
        if (side == 0 && runs[0].Ok) width = runs[0].Width, height = runs[0].Height;
      }
      for (int s = 0; s < 2; ++s)
        if (runs[s].Ok) {
          c.Fps[s].push_back(runs[s].Fps);
          c.Cpu[s].push_back(runs[s].CpuMsPerFrame);
          c.Peak[s].push_back(runs[s].PeakMB);
        }
      std::printf(
          "%s #%d: player %.2f fps %.1f ms/frame %.0f MB (%dx%d) | bare %.2f fps %.1f ms/frame %.0f MB "
          "(%dx%d)\n",
          c.Name, rep + 1, runs[0].Fps, runs[0].CpuMsPerFrame, runs[0].PeakMB, runs[0].Width, runs[0].Height,
          runs[1].Fps, runs[1].CpuMsPerFrame, runs[1].PeakMB, runs[1].Width, runs[1].Height);
      std::fflush(stdout);
      if (runs[0].Ok && runs[1].Ok) {
        c.FpsRatio.push_back(runs[0].Fps / runs[1].Fps);
        c.CpuRatio.push_back(runs[0].CpuMsPerFrame / runs[1].CpuMsPerFrame);
        c.PeakRatio.push_back(runs[0].PeakMB / runs[1].PeakMB);
      }
    }
  for (TCase& c : cases) {
    std::printf("%s clip, %zu pairs:\n", c.Name, c.FpsRatio.size());
    Report("player frames/s", c.Fps[0]);
    Report("bare viewer frames/s", c.Fps[1]);
    Report("player CPU ms/frame", c.Cpu[0]);
    Report("bare viewer CPU ms/frame", c.Cpu[1]);
    Report("player peak MB", c.Peak[0]);
    Report("bare viewer peak MB", c.Peak[1]);
    Report("frame rate player/bare (>= 0.8)", c.FpsRatio);
    Report("CPU per frame player/bare (<= 1.3)", c.CpuRatio);
    Report("peak memory player/bare (<= 1.5)", c.PeakRatio);
  }
  return 0;
}
