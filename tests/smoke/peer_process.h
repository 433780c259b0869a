// Another program run beside a real-X check or figure (the clipboard-peer
// helper): started with its arguments, its standard output read line by
// line; killed and reaped when the value goes.
// Threads: one thread uses a value.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quillory::smoke {

class PeerProcess {
 public:
  PeerProcess(const std::string& program, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      close(out[0]);
      return;
    }
    out_ = fdopen(out[0], "r");
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) fclose(out_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next line the peer printed; empty once it ended.
  std::string line() {
    char buf[65536];
    if (out_ == nullptr || fgets(buf, sizeof buf, out_) == nullptr) return "";
    return buf;
  }
  // Everything it printed until it ended (a reader).
  std::string all() {
    std::string text;
    for (std::string l = line(); !l.empty(); l = line()) text += l;
    return text;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

}  // namespace quillory::smoke
