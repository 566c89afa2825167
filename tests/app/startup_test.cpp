// Start-up: the context is built with an 8 MiB stack; without a display the program stops with 101.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/run.h"
#include "app/startup_thread.h"

using namespace kestrova;

namespace {

// Uses about `bytes` of stack, in a way the compiler cannot fold away.
__attribute__((noinline)) int use_stack(std::size_t bytes) {
  volatile char block[64 * 1024];
  for (std::size_t i = 0; i < sizeof(block); i += 4096) block[i] = static_cast<char>(i);
  return bytes <= sizeof(block) ? block[0] : block[4096] + use_stack(bytes - sizeof(block));
}

}  // namespace

TEST(StartupThread, RunsWithExactlyEightMiBAndMoreThanTheMainThreadGets) {
  std::size_t stack_size = 0;
  std::string thread_name;
  auto result = app::run_on_startup_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    thread_name = name.data();
    use_stack(6 * 1024 * 1024);  // more than a 1 MiB main thread, less than 8 MiB
  });
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(thread_name, "create-context");
}

TEST(StartupThread, AFailingBuilderIsReportedNotThrown) {
  auto result = app::run_on_startup_thread([] { throw std::runtime_error("no page assets"); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "no page assets");
}

TEST(Startup, WithoutADisplayTheProgramStopsWith101AndOneLine) {
  const std::string command =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + KESTROVA_KESTROVA_PATH + "' 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) err += buffer.data();
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
  EXPECT_NE(err.find("kestrova: error while running the application"), std::string::npos) << err;
}

TEST(Startup, AFailingContextBuilderStopsWith101AndOneLineBeforeAnyWindow) {
  EXPECT_EXIT(app::build_context_or_exit([]() -> platform::AppContext { throw std::runtime_error("no page assets"); }),
              testing::ExitedWithCode(101),
              "^kestrova: the generated application context failed during creation: no page assets\n$");
}
