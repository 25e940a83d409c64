// The screen font's measure.
#include "platform/screen.h"

#include <windows.h>

namespace platform::screen {

// Average character width of the screen context's font, or 0 when the context or its metrics
// cannot be had.
int average_char_width() {
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  TEXTMETRICA metrics{};
  int width = GetTextMetricsA(dc, &metrics) ? int(metrics.tmAveCharWidth) : 0;
  ReleaseDC(nullptr, dc);
  return width;
}

}  // namespace platform::screen
