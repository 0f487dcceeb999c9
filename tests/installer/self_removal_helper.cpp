// Stands in for an uninstaller at its end: removes the file named on its
// command line the way TolvaneSetup removes itself, then exits.
#include "platform/self_removal.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::remove_self_after_exit(argv[1]);
  return 0;
}
