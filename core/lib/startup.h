// What the start-up is given besides the data folder: the service addresses
// and HTTP settings. Tests and the headless driver set them before
// core_start; the shipped program keeps the defaults.
#pragma once

#include "ctx/endpoints.h"
#include "ctx/http.h"

namespace tolvane {

struct StartupOptions {
  Endpoints endpoints;
  HttpConfig http;
};

// Takes effect at the next start; a started back end keeps what it had.
void set_startup_options(StartupOptions options);

}  // namespace tolvane
