#pragma once
// EGL and OpenGL ES 3 headers for the back end's sources, without the X11 headers.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
