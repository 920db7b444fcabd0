#pragma once
// Notices for the users of this computer from the server process, about
// what they must act on (an automatic backup that failed or was refused,
// logging that does not start, ...): a caption and a text, both the
// program's own texts. The server process sends them on to the trays of the
// computer while its switch runs; elsewhere nothing takes them.
#include <windows.h>

using UserNoticeSink = void (*)(const wchar_t* caption, const wchar_t* text);
// Null: the notices go nowhere.
void SetUserNoticeSink(UserNoticeSink sink);

// The caption is a string of the string table; the text is whole.
void NotifyUsers(UINT captionId, const wchar_t* text);
