// Screenshots of a window for the robot's transcript.
#pragma once

#include <windows.h>

#include <string>

namespace qz::robot {

// Saves the screen area of `window` to `utf8Path` (.png or .bmp).  Under
// Wine the X display is grabbed with ImageMagick's `import`, since a BitBlt
// of the screen DC from inside Wine comes out blank; on Windows the area is
// copied with BitBlt into a 24-bit BMP (.bmp only).  Returns false with the
// reason in `detail`; on success `detail` describes what was saved.
bool SaveScreenshot(HWND window, const std::string& utf8Path, std::string& detail);

}  // namespace qz::robot
