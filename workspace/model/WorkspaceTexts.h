#pragma once
// English texts of the workspace's labels and messages by string id, for
// when the string table has none.
#include <string>

std::wstring BuiltinWorkspaceText(unsigned id);
