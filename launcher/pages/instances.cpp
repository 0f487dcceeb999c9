// Page 1: the instance grid with its cards and menus, the instance editor and
// the delete dialog. Not drawn yet.
#include "app.h"

void App::pageInstances() {}

void App::drawEditor() {}

void App::drawConfirmDelete() {}
