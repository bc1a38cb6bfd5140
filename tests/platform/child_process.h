#pragma once
// Runs a piece of a test in a forked child, for what cannot be done in the test process itself:
// dropping root to another user, a mount namespace with a small file system of its own. The
// child's body returns "" when all went well, a text saying what failed, or "SKIP: why" when the
// machine cannot do what the test needs. Header only, shared by the store tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fl::test {

struct ChildResult {
  bool skipped = false;
  std::string failure;  // empty: passed
};

inline ChildResult runInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "pipe failed"};
  pid_t pid = fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    close(fds[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    size_t at = 0;
    while (at < text.size()) {
      ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fds[1]);
    _exit(text.empty() ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (text.starts_with("SKIP: ")) return {true, text.substr(6)};
  if (!WIFEXITED(status)) return {false, "the child died: status " + std::to_string(status) + " " + text};
  if (WEXITSTATUS(status) != 0 && text.empty()) return {false, "the child failed without a word"};
  return {false, text};
}

// Drops root to the user nobody (65534) for good; false when that is not possible.
inline bool becomeNobody() {
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && getuid() == 65534;
}

#define FL_CHILD_EXPECT(cond, what) \
  do {                              \
    if (!(cond)) return std::string(what) + " [" #cond "]"; \
  } while (0)

#define FL_EXPECT_CHILD_PASSES(result)                         \
  do {                                                         \
    ::fl::test::ChildResult r_ = (result);                     \
    if (r_.skipped) GTEST_SKIP() << r_.failure;                \
    EXPECT_EQ(r_.failure, "");                                 \
  } while (0)

}  // namespace fl::test
