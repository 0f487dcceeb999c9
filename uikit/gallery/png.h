// Screenshots of the gallery and its tests as PNG files, written by
// stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gallery {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel

  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Writes the image without its alpha (a frame read back from the screen has
// no meaningful alpha); false when the file cannot be written.
bool writePng(const std::string& path, const Image& image);

}  // namespace gallery
