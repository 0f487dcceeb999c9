// The frame around the six pages: the page router, the title bar with the
// window buttons and the drag zone, the dock and the start-up splash. Not
// drawn yet: the window shows the animated background alone.
#include "app.h"

void App::drawPages() {}

void App::drawTitleBar(bool) {}

void App::drawDock() {}

void App::drawSplash() {}
