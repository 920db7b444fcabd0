#pragma once
// The manual's chapters and their pages, for the built-in English.

namespace z4 {

// The page where a help topic ("3.3") starts; 0 for a topic the manual does
// not know. Whole text, case-sensitive.
int BuiltInTopicPage(const char* topic);

}  // namespace z4
