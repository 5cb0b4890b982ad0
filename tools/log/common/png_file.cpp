// PNG pictures in the PC colours: see png_file.h.
#include "log/common/png_file.h"

#include <png.h>

#include "platform/pc_machine.h"

bool WritePcPng(FILE* out, int width, int height, const uint8_t* pixels, int background) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = 16;
    // Flat areas and long runs of one colour: speed costs little size here.
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_byte colours[16 * 3];
    for (int c = 0; c < 16; ++c) {
        const PcRgb& look = PcShownLook(c, background);
        colours[c * 3] = look.r;
        colours[c * 3 + 1] = look.g;
        colours[c * 3 + 2] = look.b;
    }
    const bool ok = png_image_write_to_stdio(&image, out, 0, pixels, width, colours) != 0;
    png_image_free(&image);
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}
