// The cursor: one shape for all our windows, as the system cursor is one.
#include "../layer.h"
#include "../test_controls.h"
#include "../window_system.h"

namespace {

// The handle of the standard arrow; a hidden cursor is NULL.
HCURSOR const arrowHandle = reinterpret_cast<HCURSOR>(IDC_ARROW);
HCURSOR current = arrowHandle;

}  // namespace

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = current;
  current = cursor;
  if (LayerWindowSystem().Connected()) LayerWindowSystem().SetCursor(cursor != nullptr);
  LayerTrace("SetCursor(%lu) = %lu", HandleNumber(cursor), HandleNumber(previous));
  return previous;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only the system's standard arrow is asked for.
  HCURSOR cursor = instance == nullptr && name == IDC_ARROW ? arrowHandle : nullptr;
  LayerTrace("LoadCursorA(%lu, %s) = %lu", HandleNumber(instance), TraceResourceName(name).c_str(),
             HandleNumber(cursor));
  return cursor;
}

BOOL WINAPI GetCursorPos(POINT* point) {
  BOOL ok = FALSE;
  const WindowSystem& system = LayerWindowSystem();
  if (point != nullptr && LayerTestCursorPos(point)) {
    ok = TRUE;
  } else if (system.Connected() && point != nullptr && system.CursorPos(*point)) {
    ok = TRUE;
  }
  LayerTrace("GetCursorPos() = %d [%ld, %ld]", ok, ok ? static_cast<long>(point->x) : 0L,
             ok ? static_cast<long>(point->y) : 0L);
  return ok;
}
