/*
 * Copies an Image's RGBA pixels into tightly packed RGB rows and writes them as a PNG through
 * stb_image_write.
 */
#include "png.h"

#include <stb_image_write.h>

namespace gallery {

bool writePng(const std::string& path, const Image& image) {
  // A zero or negative size returns false before anything is allocated or written.
  if (image.width <= 0 || image.height <= 0) return false;
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      rgb.insert(rgb.end(), p, p + 3);
    }
  }
  return stbi_write_png(path.c_str(), image.width, image.height, 3, rgb.data(), image.width * 3) !=
         0;
}

}  // namespace gallery
