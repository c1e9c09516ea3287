/* stb's decoders and PNG writer for the Windows build, from the Linux package's headers: Debian
   builds them into libstb, which has no mingw counterpart. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
