// The skin dialog: the animated figure, the arm model, upload and reset. Not
// drawn yet.
#include "app.h"

void App::drawSkinModal() {}
