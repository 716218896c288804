// Windows belong to the thread that created them: what is posted to a window
// from another thread, a signal included, is read in the owner's queue.
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> fermetures{0};

LRESULT procedure(HWND f, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CLOSE) ++fermetures;
  return DefWindowProcA(f, m, w, l);
}

TEST(Fils, LesMessagesVontALaFileDuFilProprietaire) {
  WNDCLASSA c{};
  c.lpfnWndProc = procedure;
  c.lpszClassName = "fils";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND f = CreateWindowExA(0, "fils", "fils", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);

  std::atomic<bool> vu_ailleurs{true};
  std::thread autre([&] {
    PostMessageA(f, WM_USER, 1, 0);
    PostMessageA(nullptr, WM_USER, 2, 0);  // the other thread's own queue
    MSG m;
    bool premier = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.wParam == 2;
    bool second = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    vu_ailleurs = !premier || second;
    raise(SIGTERM);
  });
  autre.join();
  EXPECT_FALSE(vu_ailleurs) << "the window's message reached the poster's queue";

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, f);
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  DispatchMessageA(&m);
  EXPECT_EQ(fermetures, 1);
  EXPECT_FALSE(IsWindow(f));
}

}  // namespace
