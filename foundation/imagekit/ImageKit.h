#pragma once
// The image layer plugged into the dialog kit, which knows neither images
// nor the image layer's file writer. The program calls both once at start.
#include <windows.h>

// The kit's check-box and radio glyphs come from the program's "SVG_FILE"
// resources, through the SVG cache.
void ConnectKitGlyphsToSvgResources();
HBITMAP LoadKitGlyphFromSvgResource(LPCWSTR name, UINT id, double scale);

// A failed BMP write asks the user through the kit's file-save error dialog,
// owned by the main window; Retry writes the file again.
void AskUserOnImageSaveErrors();
bool AskRetryFailedImageSave(LPCWSTR path, DWORD error);
