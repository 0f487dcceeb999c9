// Page 0: the selected instance as a hero with its PLAY/STOP button, quick
// actions, the instance pills and the latest-release card. Not drawn yet.
#include "app.h"

void App::pageHome(ImVec2, ImVec2) {}
