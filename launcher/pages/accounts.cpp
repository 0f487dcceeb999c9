// Page 3: the signed-in Microsoft accounts, and the sign-in dialog. Not drawn
// yet.
#include "app.h"

void App::pageAccounts() {}

void App::drawLoginModal() {}
