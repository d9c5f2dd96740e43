#pragma once
// Encodes a short clip through the installed FFmpeg libraries (H.264 when the libraries have an
// encoder for it, else MPEG-4 part 2), frame by frame from pictures the caller draws. Only this
// folder sees FFmpeg's headers.

#include <cstdint>
#include <functional>
#include <string>

namespace orv::tools {

// Draws frame Index into Rgb: Height rows of Width pixels, three bytes each (red, green, blue), rows
// Stride bytes apart.
using TDrawFrame = std::function<void(int32_t index, uint8_t* rgb, int32_t stride)>;

// Writes Frames frames of Width x Height at Fps frames a second to Path (the container follows the
// name's extension). False with a reason in Error when a step fails; a partly written file is left.
bool EncodeClip(const std::string& path, int32_t width, int32_t height, int32_t fps, int32_t frames,
                const TDrawFrame& draw, std::string& error);

}  // namespace orv::tools
