#pragma once
// Sets (or, with NULL, clears) the test program's application main window.
class CWnd;
void SetTestMainWindow(CWnd* window);
