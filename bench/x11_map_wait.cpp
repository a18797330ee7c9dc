// x11_map_wait FRAME PREFIX SECONDS: for bench/window. Prints "ready" once
// it watches the X server, then waits, without polling, for a top-level
// window other than FRAME (an X window number, decimal or 0x hex) whose name
// starts with PREFIX to be mapped, and prints the wall-clock time of that
// event in seconds (as `date +%s.%N` does). Exits 1 if none is mapped within
// SECONDS.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The window's name: _NET_WM_NAME (UTF-8) where it is set, else WM_NAME.
std::string NameOf(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!name.empty()) return name;
  char* plain = nullptr;
  if (XFetchName(display, window, &plain) != 0 && plain != nullptr) {
    name = plain;
    XFree(plain);
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x11_map_wait FRAME PREFIX SECONDS\n");
    return 2;
  }
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_map_wait: no display\n");
    return 1;
  }
  const Window frame = std::strtoul(argv[1], nullptr, 0);
  const std::string prefix = argv[2];
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  // Errors from windows that vanish between their event and our reading of
  // their name are of no interest.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const std::time_t deadline = std::time(nullptr) + std::strtol(argv[3], nullptr, 10);
  for (;;) {
    while (XPending(display) == 0) {
      if (std::time(nullptr) >= deadline) {
        std::fprintf(stderr, "x11_map_wait: no window mapped\n");
        return 1;
      }
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      poll(&descriptor, 1, 1000);
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.window == frame) continue;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (NameOf(display, event.xmap.window).rfind(prefix, 0) != 0) continue;
    std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    XCloseDisplay(display);
    return 0;
  }
}
