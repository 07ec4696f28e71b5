// A program run in a tmux pane, the terminal a user of a multiplexer meets:
// a tmux server of its own (a private socket, no configuration file, no
// status line), so that the user's own tmux is never touched, with a pane
// of a fixed size; its screen read back with capture-pane. The server is
// killed at the end and its socket removed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"

namespace torvanel::testing {

class TmuxSession {
 public:
  // Runs the shell lines `script` with /bin/sh in a pane of `rows` x
  // `columns`. SIGINT is caught by that shell (and default in what it
  // starts), so that a Ctrl+C does not end the shell under the program. When
  // the script ends its status is kept and the pane stays as it was.
  TmuxSession(std::string_view script, int rows, int columns);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Types bytes at the pane's keyboard, exactly (send-keys -H).
  void send(std::string_view bytes);
  // The window takes a new size (and the program gets SIGWINCH).
  void resize(int rows, int columns);
  // Bytes written to the pane's terminal as if another program wrote them.
  void show(std::string_view bytes);

  // The pane's rows as they are now, each padded with blanks to its width.
  std::vector<std::string> rows();
  // The cursor, 1-based.
  int cursorRow();
  int cursorColumn();
  // The pane terminal's settings now (nullopt if they cannot be read).
  std::optional<termios> terminalSettings();
  // The script's exit status once it has ended; nullopt while it runs.
  std::optional<int> exitStatus() const;
  // A directory of the session's own, for the script's files.
  const std::filesystem::path& directory() const { return directory_.path(); }

 private:
  CommandResult tmux(std::vector<std::string> arguments);
  std::string display(std::string_view format);

  TemporaryDirectory directory_;
  std::string socket_;
  std::string socketPath_;
  int columns_;
  bool started_ = false;
};

}  // namespace torvanel::testing
