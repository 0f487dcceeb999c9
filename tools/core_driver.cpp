// Runs the back end without a window: JSON commands on standard input, one
// per line; every queued reply and event printed as one line on standard
// output. When input ends it waits for every reply, lingers, and exits.
//
//   core_driver DATA_DIR [--endpoints FILE] [--linger-ms N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ctx/json.h"
#include "ctx/paths.h"
#include "lib/startup.h"
#include "platform/arguments.h"
#include "tolvane_core.h"

using namespace tolvane;

namespace {

std::atomic<uint64_t> g_replies{0};

// Whether a line from the back end is a reply: an object whose own "type"
// is "response". What the back end writes may nest deeper than the 127
// levels its reader accepts (a deep "ui" in the settings), so the line is
// parsed here without that limit.
bool is_reply(std::string_view text) {
  if (text.find("\"type\":\"response\"") == std::string_view::npos) return false;
  Json v = Json::parse(text, nullptr, false);
  if (!v.is_object()) return false;
  auto type = v.find("type");
  return type != v.end() && type->is_string() && type->get_ref<const std::string&>() == "response";
}

// Prints everything queued so far; counts the replies among it.
void drain() {
  while (char* msg = core_poll()) {
    std::string_view text(msg);
    if (is_reply(text)) ++g_replies;
    std::fwrite(msg, 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    core_free_string(msg);
  }
}

int usage() {
  std::fprintf(stderr, "usage: core_driver DATA_DIR [--endpoints FILE] [--linger-ms N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  if (args.size() < 2) return usage();
  std::string data_dir = args[1];
  std::string endpoints_file;
  long linger_ms = 300;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--endpoints" && i + 1 < args.size()) {
      endpoints_file = args[++i];
    } else if (arg == "--linger-ms" && i + 1 < args.size()) {
      linger_ms = std::strtol(args[++i].c_str(), nullptr, 10);
    } else {
      return usage();
    }
  }

  if (!endpoints_file.empty()) {
    Status used = use_endpoints_file(endpoints_file);
    if (!used) {
      std::fprintf(stderr, "%s\n", used.error().text().c_str());
      return 2;
    }
  }

  if (core_start(data_dir.c_str()) != 0) {
    drain();
    return 1;
  }

  std::atomic<bool> input_done{false};
  std::atomic<uint64_t> sent{0};
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (core_send(line.c_str()) != 0) ++sent;
    }
    input_done = true;
  });

  using namespace std::chrono;
  while (!input_done || g_replies < sent) {
    drain();
    std::this_thread::sleep_for(milliseconds(2));
  }
  reader.join();
  auto until = steady_clock::now() + milliseconds(linger_ms);
  while (steady_clock::now() < until) {
    drain();
    std::this_thread::sleep_for(milliseconds(2));
  }
  drain();
  return 0;
}
