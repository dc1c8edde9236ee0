/*
 * Checks how contexts end: by their own cancel function, through a parent, or at a deadline, and
 * that the first reason is kept. The tests use real time, with short sleeps where something must
 * happen and one-hour limits where a wait has to be cut short.
 */
#include "base/context.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/fmt.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelEndsTheContextAndItsChildrenOnly) {
  auto [parent, cancelParent] = Context::WithCancel(Context::Background());
  auto [child, cancelChild] = Context::WithCancel(parent);
  auto [sibling, cancelSibling] = Context::WithCancel(parent);
  EXPECT_FALSE(parent.Err());

  cancelChild();
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(Is(*child.Err(), kCancelled));
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(sibling.Done());

  cancelParent();
  cancelParent();  // a second call does nothing
  EXPECT_TRUE(Is(*sibling.Err(), kCancelled));
  EXPECT_FALSE(Context::Background().Done());

  // A child of an ended context starts ended.
  auto [late, cancelLate] = Context::WithCancel(parent);
  EXPECT_TRUE(late.Done());
  cancelSibling();
  cancelLate();
}

TEST(Context, DeadlinePassesAndIsInheritedWhenEarlier) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 20ms);
  auto [later, cancelLater] = Context::WithTimeout(ctx, 1h);
  // The child asked for an hour but takes over the parent's 20 ms limit.
  EXPECT_EQ(later.Deadline(), ctx.Deadline());
  EXPECT_FALSE(later.Err());

  auto err = later.Wait(1h);  // returns at the inherited deadline
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(*err, kDeadlineExceeded));
  // This call also records the error in ctx. Err() notices a passed deadline only when asked, so
  // without it the cancel below would be the first reason and store kCancelled.
  EXPECT_TRUE(Is(*ctx.Err(), kDeadlineExceeded));
  // The first reason stays: cancelling afterwards does not change it.
  cancel();
  EXPECT_TRUE(Is(*ctx.Err(), kDeadlineExceeded));
  cancelLater();

  auto wrapped = Errorf("downloading: %w", *ctx.Err());
  EXPECT_TRUE(Is(wrapped, kDeadlineExceeded));
  EXPECT_FALSE(Is(wrapped, kCancelled));
}

TEST(Context, WaitReturnsEarlyWhenAParentIsCancelledFromAnotherThread) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  auto [child, cancelChild] = Context::WithCancel(parent);
  std::atomic<bool> returned = false;
  std::optional<Error> got;
  // The lambda holds its own Context, which shares the child's state, so cancelling the parent
  // wakes it. `got` needs no lock because it is read after join().
  std::thread waiter([&, c = child] {
    got = c.Wait(1h);
    returned = true;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(returned);
  cancel();
  waiter.join();
  ASSERT_TRUE(got);
  EXPECT_TRUE(Is(*got, kCancelled));
  cancelChild();
}

TEST(Context, WaitRunsItsFullTimeOnALiveContext) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  EXPECT_FALSE(ctx.Wait(1ms));
  EXPECT_TRUE(ctx.Check().has_value());
  cancel();
  EXPECT_FALSE(ctx.Check().has_value());
}

}  // namespace
}  // namespace vxo
