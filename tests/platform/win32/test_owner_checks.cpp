// The owner checks where they are compiled in (the sanitizer build): a rule broken stops
// the process and says which; kept, it costs nothing.
#include "platform/win32/win32.h"
#include "platform/win32/win32_owner_checks.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

class OwnerChecks : public testing::Test {
 protected:
  void SetUp() override {
#ifndef SORVELIN_OWNER_CHECKS
    GTEST_SKIP() << "this build has no owner checks";
#endif
    // A fresh process for each broken rule, which finds its UI thread as this one does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This thread runs the message queue: it is the UI thread from here on.
    win32_test::pump();
  }
};

void ui_thread_only() { SORVELIN_EXPECT_UI_THREAD(); }

TEST_F(OwnerChecks, WhatRunsOnTheUiThreadOnlyStopsTheProcessOnAnyOther) {
  ui_thread_only();
  EXPECT_DEATH(std::thread(ui_thread_only).join(), "runs on the UI thread only");
}

OwnedRecursiveMutex g_lock;
void needs_the_lock() { SORVELIN_EXPECT_HELD(g_lock); }

TEST_F(OwnerChecks, ALockHeldIsSeenByItsOwnerOnlyAndUntilItsLastRelease) {
  {
    std::lock_guard outer(g_lock);
    {
      std::lock_guard inner(g_lock);
      needs_the_lock();
    }
    needs_the_lock();  // still held once
    bool elsewhere = true;
    std::thread([&] { elsewhere = g_lock.held_here(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(g_lock.held_here());
  EXPECT_DEATH(needs_the_lock(), "called with g_lock held");
  // Another thread holding it is no better.
  std::mutex handed;
  handed.lock();
  std::thread holder([&] {
    std::lock_guard held(g_lock);
    handed.lock();
    handed.unlock();
  });
  while (g_lock.try_lock()) g_lock.unlock();
  EXPECT_DEATH(needs_the_lock(), "called with g_lock held");
  handed.unlock();
  holder.join();
}

CRITICAL_SECTION g_section;
void needs_the_section() { SORVELIN_EXPECT_SECTION_HELD(&g_section); }

TEST_F(OwnerChecks, ACriticalSectionIsHeldFromItsEntryToItsLeaving) {
  InitializeCriticalSection(&g_section);
  EnterCriticalSection(&g_section);
  needs_the_section();
  LeaveCriticalSection(&g_section);
  EXPECT_DEATH(needs_the_section(), "called with &g_section entered");
  DeleteCriticalSection(&g_section);
}

}  // namespace
