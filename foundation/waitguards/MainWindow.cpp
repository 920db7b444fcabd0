/*
 * Connects the text helpers to the class library's main window lookup.
 */
#include "foundation/waitguards/MainWindow.h"

#include "foundation/texts/Texts.h"

void UseClassLibraryMainWindow() { SetMainWindowSource(GetAppMainWindowHandle); }
