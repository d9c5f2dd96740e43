#pragma once
// The largest image a decoder makes from sizes it reads out of a file. Headers are a few bytes, and
// their sizes multiply: without a limit a tiny file asks for gigabytes. Decoders compare width times
// height, in 64 bits, with these settings before they allocate anything.
//
// Two budgets: one in pixels for any one bitmap, and one in bytes for every copy of one picture
// together: the decoder's own buffers, the 32-bit copy drawing asks for and the smaller mip levels
// a store makes. A decoder checks the second before its first large allocation, so no single
// picture can make the program take more.

#include <cstdint>

namespace orv {

// Pixels (width × height) a decoded image may have; 2^28 unless changed.
extern int64_t MaxImagePixels;
// Bytes all the copies of one picture may take together; 1 GiB unless changed.
extern int64_t MaxImageBytes;

// Bytes a pixel a store adds to the decoder's own: the 32-bit copy drawing asks for and the smaller
// mip levels (a third of that, rounded up generously).
constexpr int32_t StoreCopyBytesPerPixel = 6;

// Bytes a picture whose data ends early may cost beyond twice what its data can deliver.
constexpr int64_t ShortDataAllowance = int64_t(1) << 20;

// True when a W × H image stays within MaxImagePixels (negative sizes never do).
bool WithinPixelBudget(int64_t w, int64_t h);
// True when a W × H picture whose decoder keeps DecodedBytesPerPixel bytes a pixel stays within the
// pixel budget and, with what its store adds, within MaxImageBytes. A picture beyond it is noted as
// the reason of a refusal (NoteRefusal of zuVed).
bool WithinImageBudget(int64_t w, int64_t h, int32_t decodedBytesPerPixel);
// True when a picture of DeclaredBytes whose data can deliver at most HeldBytes of it may still be
// made: what its data lacks costs no more than what it holds, or than ShortDataAllowance. A file cut
// short shows what arrived with the rest filled; a header that declares far more than its file can
// hold is refused before anything of the declared size is allocated.
bool WithinDataBudget(int64_t declaredBytes, int64_t heldBytes);

}  // namespace orv
