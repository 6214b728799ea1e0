// qv/ui/UiScreenshot.h: the screenshot key's shots. The key prepares the next frame at the best
// detail (UiScreenshotBegin); once that frame is drawn the root takes it (UiScreenshotTake) into
// "Screens\qvNNN.jpg" of the user data folder. Main event context thread only.
#pragma once
#include <cstdint>

// Hides what the shot leaves out and raises the detail for the next frame. 1 when a shot now
// waits for that frame; 0 (nothing changes) while one already waits.
uint32_t UiScreenshotBegin(uint32_t withInterface);
// Writes the shot, tells the player, and restores what UiScreenshotBegin changed.
void UiScreenshotTake();
// The next free shot file "Screens\qvNNN.jpg" of the user data folder (made when missing). 0 when
// the folder cannot be made or all 999 numbers are used.
uint32_t UiScreenshotNextName(uint32_t chars, char16_t* path);
// Captures the drawn frame into path (JPEG), or into the same name with ".bmp" as RGB 888 with
// the "bmp" parameter or when the JPEG cannot be written; path then holds the name written. 1
// when a file was written.
uint32_t UiScreenshotWrite(uint32_t chars, char16_t* path);
