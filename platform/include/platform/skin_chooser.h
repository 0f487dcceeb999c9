// The open-file dialog for a skin PNG. On Linux a zenity or kdialog child
// beside the frame loop (a blocked loop would leave the window unpainted and
// unanswered to the window manager's ping); polled once per frame on the UI
// thread. Destroying a running chooser kills and reaps it.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SkinChooser {
 public:
  enum class State { Running, Chosen, Cancelled, Failed };
  virtual ~SkinChooser() = default;
  // Never blocks. Chosen: `path` holds the bytes of the chosen path (not
  // checked as UTF-8). Failed: `error` says why.
  virtual State poll(std::string& path, std::string& error) = 0;
};

// Starts the chooser titled "Choose a skin" with the one filter "Minecraft
// skin (*.png)", in the home folder. Null with `error` set when no chooser
// could be started.
std::unique_ptr<SkinChooser> startSkinChooser(std::string& error);

}  // namespace platform
