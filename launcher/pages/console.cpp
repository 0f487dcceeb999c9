// Page 4: each game's output, one tab per instance. Not drawn yet.
#include "app.h"

void App::pageConsole() {}
