// Process set-up on Linux.
#include <fcntl.h>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"

namespace platform {

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free descriptor: this one.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
  // With the signal ignored, a write beyond the file-size limit fails with
  // EFBIG and is reported like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // A console pipe whose reader is gone makes writes fail with EPIPE instead
  // of ending the run between the database step and the folder's history.
  std::signal(SIGPIPE, SIG_IGN);
}

void OnTerminationRequest(void (*handler)(const char* request)) {
  // The signals are blocked in every thread (threads started later inherit
  // the mask) and taken by one thread with sigwait, where the handler may do
  // what a signal handler may not: write its answer and end the process.
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set, handler] {
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    handler(received == SIGTERM ? "SIGTERM" : received == SIGINT ? "SIGINT" : "SIGHUP");
  }).detach();
}

}  // namespace platform
