// The launcher as the window tests run it; never installed. The same entry
// as TolvaneLauncher, after two test-only settings:
//
//   launcher_twin [--endpoints FILE] [--control DIR]
//
// --endpoints points the back end's services elsewhere (a JSON object, as
// core_driver reads it). --control names a folder the tests write requests
// into:
//   screenshot.request  the next frame is written to screenshot.png (in
//                       place at once, by rename), and the request removed;
//   frames.request      while it exists, each frame writes its number to
//                       the file "frames", so a test can wait until the
//                       window has taken in what it just did.
#include <GL/gl.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ctx/endpoints.h"
#include "ctx/http.h"
#include "ctx/json.h"
#include "ctx/paths.h"
#include "entry.h"
#include "lib/startup.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr, "usage: launcher_twin [--endpoints FILE] [--control DIR]\n");
  return 2;
}

// The service addresses from an endpoints file, as core_driver takes them.
bool useEndpointsFile(const std::string& file) {
  tolvane::Status used = tolvane::use_endpoints_file(file);
  if (!used) std::fprintf(stderr, "%s\n", used.error().text().c_str());
  return used.ok();
}

// Writes the frame just rendered (the back buffer) as a PNG.
void writeFrame(const fs::path& control, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  stbi_flip_vertically_on_write(1);  // OpenGL reads the bottom row first
  const fs::path partial = control / "screenshot.png.part";
  if (!stbi_write_png(partial.c_str(), width, height, 3, rgb.data(), width * 3)) {
    std::fprintf(stderr, "launcher_twin: cannot write %s\n", partial.c_str());
    return;
  }
  std::error_code ec;
  fs::rename(partial, control / "screenshot.png", ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string endpoints, control;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--endpoints") == 0 && i + 1 < argc) {
      endpoints = argv[++i];
    } else if (std::strcmp(argv[i], "--control") == 0 && i + 1 < argc) {
      control = argv[++i];
    } else {
      return usage();
    }
  }
  if (!endpoints.empty() && !useEndpointsFile(endpoints)) return 2;

  EntryHooks hooks;
  if (!control.empty()) {
    hooks.afterRender = [dir = fs::path(control), frame = uint64_t{0}](int width,
                                                                       int height) mutable {
      ++frame;
      std::error_code ec;
      if (fs::exists(dir / "frames.request", ec)) {
        const fs::path partial = dir / "frames.part";
        if (FILE* f = std::fopen(partial.c_str(), "w")) {
          std::fprintf(f, "%llu\n", static_cast<unsigned long long>(frame));
          std::fclose(f);
          fs::rename(partial, dir / "frames", ec);
        }
      }
      if (fs::exists(dir / "screenshot.request", ec)) {
        writeFrame(dir, width, height);
        fs::remove(dir / "screenshot.request", ec);
      }
    };
  }
  runLauncher(hooks);
}
