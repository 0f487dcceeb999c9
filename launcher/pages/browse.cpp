// Page 2: Modrinth mods and resource packs, discovered and installed into an
// instance. Not drawn yet.
#include "app.h"

void App::pageBrowse() {}
