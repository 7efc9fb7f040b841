// The scripted terminal the other tests stand on: keys in order of their
// moments, virtual time passing only while the program waits, and the end
// of the script.

#include <gtest/gtest.h>

#include <deque>

#include "console/scripted_terminal.h"

namespace zeph {
namespace {

TEST(ScriptedTerminalTest, KeysComeInOrderOfTheirMomentsAndTimeAdvancesOnlyInWaits) {
  ScriptedTerminal t;
  t.keyAfter(300, "c");
  t.type("ab");
  t.keyAfter(300, "d");  // same moment as "c": after it
  t.keyAfter(100, "x");
  std::deque<Key> got;
  t.waitForKeys(1000, WaitKind::Idle, got);
  EXPECT_EQ(got, (std::deque<Key>{"a", "b"}));
  EXPECT_EQ(t.nowMs(), 0);
  got.clear();
  t.waitForKeys(50, WaitKind::Idle, got);  // nothing due within the wait
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(t.nowMs(), 50);
  t.waitForKeys(-1, WaitKind::Idle, got);
  EXPECT_EQ(got, (std::deque<Key>{"x"}));
  EXPECT_EQ(t.nowMs(), 100);
  got.clear();
  t.waitForKeys(500, WaitKind::Pause, got);
  EXPECT_EQ(got, (std::deque<Key>{"c", "d"}));
  EXPECT_EQ(t.nowMs(), 300);

  // Out of keys: a pause lets its time pass, an idle wait ends the script.
  t.waitForKeys(700, WaitKind::Pause, got);
  EXPECT_EQ(t.nowMs(), 1000);
  EXPECT_THROW(t.waitForKeys(50, WaitKind::Idle, got), ScriptEnded);
  EXPECT_THROW(t.waitForKeys(-1, WaitKind::Pause, got), ScriptEnded);
  EXPECT_EQ(t.nowMs(), 1000);
}

}  // namespace
}  // namespace zeph
