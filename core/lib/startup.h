// What the start-up is given besides the data folder: the service addresses
// and HTTP settings. Tests and the headless driver set them before
// core_start; the shipped program keeps the defaults.
#pragma once

#include "ctx/endpoints.h"
#include "ctx/http.h"

#include <string>

namespace tolvane {

struct StartupOptions {
  Endpoints endpoints;
  HttpConfig http;
};

// Takes effect at the next start; a started back end keeps what it had.
void set_startup_options(StartupOptions options);

// Points the services named in a JSON file elsewhere for the next start
// (the headless driver's and the test window's --endpoints); unknown keys
// are refused. The error names the file.
Status use_endpoints_file(const std::string& file);

}  // namespace tolvane
