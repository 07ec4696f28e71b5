/*
 * Drives a private tmux server by running the tmux command line once per request. The constructor
 * writes the script to a file, starts the server with a shell running that file, and asks tmux for
 * the socket's path, which the destructor needs. Keys, resizes and screen reads go through tmux
 * commands, while raw output and terminal settings go through the pane's own tty, whose name tmux
 * supplies. The exit status comes back through a file in the session's directory.
 */
#include "tests/tmux_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace torvanel::testing {

namespace {

// Together with the process id this keeps socket names distinct, both between sessions of one test
// program and between test programs running at once.
std::atomic<int> sessionsStarted{0};

std::string hexBytes(std::string_view bytes) {
  std::string hex;
  char pair[4];
  for (char c : bytes) {
    // Without the cast, a byte such as 0xE9 in a signed char would widen to ffffffe9 and be cut to
    // "fff".
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    hex += pair;
    hex += ' ';
  }
  return hex;
}

}  // namespace

TmuxSession::TmuxSession(std::string_view script, int rows, int columns)
    : socket_("torvanel-test-" + std::to_string(::getpid()) + "-" + std::to_string(sessionsStarted++)),
      columns_(columns) {
  const std::filesystem::path run = directory() / "run.sh";
  const std::filesystem::path status = directory() / "status";
  {
    std::ofstream out(run);
    // The status is written under another name and then moved, so exitStatus() finds either no
    // file or a complete one. The final sleep keeps the pane alive for reading after the script
    // ends.
    out << "trap : INT\n" << script << "\n"
        << "echo $? > '" << status.string() << ".part' && mv '" << status.string() << ".part' '"
        << status.string() << "'\n"
        << "exec sleep 600\n";
  }
  // The status line off before the session is made, so that the pane has
  // the whole window from the start.
  started_ = tmux({"start-server", ";", "set-option", "-g", "status", "off", ";", "new-session", "-d", "-x",
                   std::to_string(columns), "-y", std::to_string(rows), "/bin/sh " + run.string()})
                 .succeeded();
  if (started_) socketPath_ = display("#{socket_path}");
}

// The server goes, and its socket with it: tmux leaves the file behind.
TmuxSession::~TmuxSession() {
  if (!started_) return;
  tmux({"kill-server"});
  std::error_code ignored;
  if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
}

CommandResult TmuxSession::tmux(std::vector<std::string> arguments) {
  std::vector<std::string> command{"tmux", "-L", socket_, "-f", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand(command, {}, std::chrono::seconds(30));
}

std::string TmuxSession::display(std::string_view format) {
  std::string shown = tmux({"display-message", "-p", std::string(format)}).output;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

void TmuxSession::send(std::string_view bytes) {
  std::vector<std::string> arguments{"send-keys", "-H"};
  // Each byte becomes an argument of its own: "a\r" turns into "61 0d " and is sent as 61 and 0d.
  std::istringstream hex(hexBytes(bytes));
  for (std::string pair; hex >> pair;) arguments.push_back(pair);
  tmux(arguments);
}

void TmuxSession::resize(int rows, int columns) {
  // rows() pads to this width, so it must follow the window.
  columns_ = columns;
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::show(std::string_view bytes) {
  const std::string tty = display("#{pane_tty}");
  const int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) return;
  // A write may take only part of the bytes; the loop goes on from there.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::optional<termios> TmuxSession::terminalSettings() {
  const std::string tty = display("#{pane_tty}");
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  termios settings{};
  const bool read = ::tcgetattr(fd, &settings) == 0;
  ::close(fd);
  if (!read) return std::nullopt;
  return settings;
}

std::vector<std::string> TmuxSession::rows() {
  std::istringstream lines(tmux({"capture-pane", "-p"}).output);
  std::vector<std::string> shown;
  for (std::string line; std::getline(lines, line);) {
    // capture-pane leaves out trailing blanks; a row has them all. A glyph
    // beyond ASCII takes more bytes than columns: not padded by byte count.
    if (static_cast<int>(line.size()) < columns_) line.resize(static_cast<std::size_t>(columns_), ' ');
    shown.push_back(line);
  }
  return shown;
}

// tmux counts from 0, hence the 1 added.
int TmuxSession::cursorRow() { return std::atoi(display("#{cursor_y}").c_str()) + 1; }

int TmuxSession::cursorColumn() { return std::atoi(display("#{cursor_x}").c_str()) + 1; }

std::optional<int> TmuxSession::exitStatus() const {
  std::ifstream in(directory() / "status");
  int status = 0;
  if (!(in >> status)) return std::nullopt;
  return status;
}

}  // namespace torvanel::testing
