#pragma once
// The settings of the shell, device link and sheet code in the per-user
// profile, with their defaults. Other areas keep further sections in the same
// file ("Ports", "Z4Network", "P2L%02d", ...).

namespace z4::profile {

inline constexpr wchar_t kMainWindow[] = L"MAIN_WINDOW";
inline constexpr wchar_t kFontSize[] = L"FONT_SIZE";            // int, 120 (tenths of a point)
inline constexpr wchar_t kReadOnly[] = L"ReadOnly";             // int, 1
inline constexpr wchar_t kLanguage[] = L"language";             // text, none: the locale decides
inline constexpr wchar_t kWindowPos[] = L"WindowPos";           // binary, none
inline constexpr wchar_t kShowStatusBar[] = L"ShowStatusBar";   // int, 1
inline constexpr wchar_t kShowToolBar[] = L"ShowToolBar";       // int, 1
// The password that lifts the read-only mode where no access rights exist:
// protected binary (CryptProtectData), default "QZJ".
inline constexpr wchar_t kReadOnlyPassword[] = L"ReadOnlyPassword";

inline constexpr wchar_t kSetup[] = L"Setup";
inline constexpr wchar_t kSeparateMeasures[] = L"Z4SeperateMeasures";  // int, 1
inline constexpr wchar_t kUseMetricMeasures[] = L"Z4UseMetricMeasures";  // int, locale
inline constexpr wchar_t kUseGroups[] = L"Z4UseGroups";                // int, 1
inline constexpr wchar_t kServerLogWndVis[] = L"Pro2WndLogWndVis";     // int, 0
inline constexpr wchar_t kComLogPos[] = L"Z4_COM_LOGPos";              // binary, none
inline constexpr wchar_t kComLogVis[] = L"Z4_COM_LOGVis";              // int, 0
inline constexpr wchar_t kConnectDlgPos[] = L"Z4ConnectDlgPos";        // binary, none
inline constexpr wchar_t kLastExportPath[] = L"LastExportPath";        // text, empty
inline constexpr wchar_t kStdFilterIndex[] = L"StdFilterIndex";        // int, 1
inline constexpr wchar_t kTextFilterIndex[] = L"TextFilterIndex";      // int, 1: a list's report type
inline constexpr wchar_t kLastImportPath[] = L"LastImportPath";        // text, empty
inline constexpr wchar_t kBinaryFilterIndex[] = L"BinaryFilterIndex";  // int, 1

inline constexpr wchar_t kNetwork[] = L"Network";
inline constexpr wchar_t kPort[] = L"Port";  // int, 5551: the server's TCP and UDP port
// text, empty: the one IPv4 address the server listens on (empty: every
// address); a server bound to one address sends no discovery broadcasts.
inline constexpr wchar_t kAddress[] = L"Address";

inline constexpr wchar_t kNews[] = L"KestrumNews";
inline constexpr wchar_t kAutoUpdate[] = L"AutoUpdate";  // int, 1

inline constexpr wchar_t kPaths[] = L"Paths";  // names only: data files lie in the program folder
inline constexpr wchar_t kLogFile[] = L"LogFile";
inline constexpr wchar_t kServerLogFile[] = L"ServerLogFile";  // the server's own protocol
inline constexpr wchar_t kDefMatFile[] = L"Z4DefMat.Bin";

inline constexpr int kDefaultFontSize = 120;
inline constexpr int kMinFontSize = 80;
inline constexpr int kMaxFontSize = 240;
inline constexpr int kDefaultServerPort = 5551;
inline constexpr wchar_t kDefaultUnlockPassword[] = L"QZJ";

}  // namespace z4::profile
