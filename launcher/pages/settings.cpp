// Page 5: the launcher's settings in six sections. Not drawn yet.
#include "app.h"

void App::pageSettings() {}
