// What an effect asks the desktop to open while the tool drives it. The effect's shell stand-in
// starts `xdg-open` from PATH; for the time of a command the tool puts a small opener of its own
// first on PATH, which notes the request through a pipe and hands it on to the opener that was
// there before (if any).
#pragma once

#include <string>
#include <vector>

namespace tool {

class ShellRecorder {
  public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    bool ok() const { return ok_; }
    // Waits until every opener started so far has noted its request, and returns the requests.
    std::vector<std::string> Finish();

  private:
    void Restore();

    bool ok_ = false;
    std::string folder_;
    std::string old_path_;
    int read_fd_ = -1;
    int write_fd_ = -1;
};

}  // namespace tool
