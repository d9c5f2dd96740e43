// A shared library exporting the entry-point names the colour engine resolves, for the tests of the
// loader. Built twice: with all eleven names, and without cmsCreate_sRGBProfile (ORV_WITHOUT_SRGB).
// It makes no profile: opening one always fails.

#include <cstdint>

extern "C" {
uint32_t cmsGetColorSpace(void* profile);
uint32_t cmsGetDeviceClass(void* profile);
uint32_t cmsGetProfileInfo(void* profile, uint32_t info, const char* language, const char* country,
                           wchar_t* buffer, uint32_t size);
uint32_t cmsGetProfileInfoASCII(void* profile, uint32_t info, const char* language, const char* country,
                                char* buffer, uint32_t size);
int32_t cmsCloseProfile(void* profile);
void* cmsOpenProfileFromMem(const void* data, uint32_t size);
double cmsSetAdaptationState(double d);
void* cmsCreateTransform(void* input, uint32_t inputFormat, void* output, uint32_t outputFormat,
                         uint32_t intent, uint32_t flags);
void cmsDoTransform(void* transform, const void* input, void* output, uint32_t size);
void cmsDeleteTransform(void* transform);
#ifndef ORV_WITHOUT_SRGB
void* cmsCreate_sRGBProfile();
#endif

uint32_t cmsGetColorSpace(void*) {
  return 0;
}
uint32_t cmsGetDeviceClass(void*) {
  return 0;
}
uint32_t cmsGetProfileInfo(void*, uint32_t, const char*, const char*, wchar_t*, uint32_t) {
  return 0;
}
uint32_t cmsGetProfileInfoASCII(void*, uint32_t, const char*, const char*, char*, uint32_t) {
  return 0;
}
int32_t cmsCloseProfile(void*) {
  return 1;
}
void* cmsOpenProfileFromMem(const void*, uint32_t) {
  return nullptr;
}
double cmsSetAdaptationState(double d) {
  return d;
}
void* cmsCreateTransform(void*, uint32_t, void*, uint32_t, uint32_t, uint32_t) {
  return nullptr;
}
void cmsDoTransform(void*, const void*, void*, uint32_t) {}
void cmsDeleteTransform(void*) {}
#ifndef ORV_WITHOUT_SRGB
void* cmsCreate_sRGBProfile() {
  return nullptr;
}
#endif
}
