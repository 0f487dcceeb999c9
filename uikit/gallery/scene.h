// The gallery scene: every element of the kit on one screen (background, glass
// panes, every widget and icon, toasts, a modal and the brand mark), laid out
// for a 1440 × 900 window.
#pragma once

#include <string>

#include "imgui.h"
#include "uikit/modal.h"

namespace gallery {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// An empty glass pane with the sky and mountains behind it, for judging the blur.
constexpr ImVec2 kSwatchMin(520, 32), kSwatchMax(920, 320);

struct Scene {
  std::string name = "Survival world";
  std::string search;
  int loader = 1;
  int memory = 4096;
  bool particles = true;
  bool reduceMotion = false;
  ui::ModalState about{true, 0, false};
  bool toastsPushed = false;
  bool showModal = true;
  bool showToasts = true;
};

// Draws one frame of the scene into a full-viewport host window.
void drawScene(Scene& scene);

// A host window over the whole viewport without background, for drawing tests.
void beginHost(const char* name);
void endHost();

}  // namespace gallery
