// Work handed to the interface thread runs there and nowhere else, also when no loop is running
// (the window has closed while a task was still busy).
#include <gtest/gtest.h>

#include <thread>

#include "platform/gtk_native.h"

using namespace kestrova;

namespace {

void drain_main_context() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace

TEST(MainThreadHandOff, AWorkerNeverRunsTheJobItselfEvenWithNoLoopRunning) {
  drain_main_context();
  const auto main_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  std::thread([&] { platform::run_on_main_thread([&] { ran_on = std::this_thread::get_id(); }); }).join();
  EXPECT_EQ(ran_on, std::thread::id()) << "ran on the worker that handed it over";
  drain_main_context();
  EXPECT_EQ(ran_on, main_thread);
}

TEST(MainThreadHandOff, OnTheRunningInterfaceThreadTheJobRunsAtOnce) {
  drain_main_context();
  bool ran_during_call = false;
  bool outer_ran = false;
  platform::run_on_main_thread([&] {
    outer_ran = true;
    bool ran = false;
    platform::run_on_main_thread([&] { ran = true; });
    ran_during_call = ran;
  });
  drain_main_context();
  ASSERT_TRUE(outer_ran);
  EXPECT_TRUE(ran_during_call);
}

TEST(MainThreadHandOff, JobsFromOneWorkerRunInTheOrderHandedOver) {
  drain_main_context();
  std::vector<int> order;
  std::thread([&] {
    for (int i = 0; i < 50; ++i) platform::run_on_main_thread([&order, i] { order.push_back(i); });
  }).join();
  drain_main_context();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}
