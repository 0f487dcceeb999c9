// TolvaneLauncher: takes no arguments.
#include "entry.h"

int main() {
  runLauncher();
}
