#pragma once
// The OpenGL 3.3 core interface of the back end. The functions come straight from the vendor-neutral
// dispatch library (libOpenGL), which serves whichever context is current on the thread, EGL or GLX.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
