// stb_image's code for the test's PNG reading, compiled without the project's warnings.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
