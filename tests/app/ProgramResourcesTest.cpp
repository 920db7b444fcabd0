// The resources linked into Z4Tool.exe, read from the built program as a
// data file: manifest, version, texts of every area, dialogs and images.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/ResourceIds.h"
#include "tests/support/TestPaths.h"

namespace {

// Every test maps the built program afresh as a data file, looks resources up by name and type or
// by string id, and compares them with fixed expectations. The lookups hand back copies, so a
// result does not depend on the module staying loaded. A resource that is not there comes back
// empty instead of failing, so the tests themselves must check for content.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = z4test::ProgramPath("Z4Tool.exe");
    // As a data file the program is mapped without running its code or loading its imports; the
    // handle serves for resource lookups.
    m_module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_module, nullptr) << path << " error " << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, and then the handle is null.
    if (m_module) FreeLibrary(m_module);
  }
  std::string Bytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(m_module, name, type);
    if (!found) return {};
    HGLOBAL data = LoadResource(m_module, found);
    // The size is passed explicitly because resource data may hold zero bytes and need not end in
    // one.
    return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(m_module, found));
  }
  std::wstring Text(UINT id) {
    wchar_t buffer[1024] = {};
    // An unknown id gives length 0 and so an empty text; a text beyond 1023 characters is cut.
    int n = LoadStringW(m_module, id, buffer, 1024);
    return std::wstring(buffer, n);
  }
  HMODULE m_module = nullptr;
};

TEST_F(ProgramResources, ManifestAsksForCommonControlsSixAndNamesTheSystems) {
  std::string manifest = Bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  // Windows 10's entry is the last one a current system looks for.
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

TEST_F(ProgramResources, VersionResourceCarriesTheProductVersion) {
  std::string version = Bytes(MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  ASSERT_GT(version.size(), sizeof(VS_FIXEDFILEINFO));
  // The key is stored as UTF-16, so its 15 characters are searched as 30 bytes. Found at offset 6,
  // it ends with its terminator at 38, and rounding up puts the fixed part at 40.
  std::wstring key(L"VS_VERSION_INFO");
  size_t at = std::string(version).find(
      std::string(reinterpret_cast<const char*>(key.c_str()), key.size() * 2));
  ASSERT_NE(at, std::string::npos);
  // The fixed part follows the key on a 32-bit boundary.
  size_t fixed = (at + (key.size() + 1) * 2 + 3) & ~size_t(3);
  VS_FIXEDFILEINFO info;
  memcpy(&info, version.data() + fixed, sizeof(info));
  // The signature also proves that the computed offset is right.
  EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
  EXPECT_NE(info.dwProductVersionMS | info.dwProductVersionLS, 0u);
}

TEST_F(ProgramResources, StringTableHoldsTheTextsOfEveryArea) {
  struct Case { UINT id; const wchar_t* start; };
  const Case cases[] = {
      {IDS_READY, L"Ready"},                                     // foundation
      {IDS_NEED_SHELL_LIBRARY, L"This program requires"},        // application shell
      {IDS_WELD_INVALID_PASSWORD, L""},                          // welding sheet
  };
  for (const Case& c : cases) {
    std::wstring text = Text(c.id);
    EXPECT_FALSE(text.empty()) << c.id;
    // An empty start matches every text, so that case rests on the check above.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.id;
  }
}

TEST_F(ProgramResources, DialogTemplatesAndImageStripsAreLinked) {
  EXPECT_FALSE(Bytes(MAKEINTRESOURCEW(IDD_WAITDLG_STANDBY), RT_DIALOG).empty());
  EXPECT_FALSE(Bytes(MAKEINTRESOURCEW(IDD_WAITDLG_ABORT), RT_DIALOG).empty());
  for (const wchar_t* name : {L"IMGLIST_16", L"IMGLIST_64", L"IMGLISTGY_32", L"EYE-OUTLINE.PNG"}) {
    std::string png = Bytes(name, L"PNG_FILE");
    ASSERT_GT(png.size(), 8u) << name;
    // A PNG file begins with a non-letter byte, so the name is at offset 1.
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
  }
}

TEST_F(ProgramResources, KitGlyphsAndProgramIconsAreLinked) {
  for (const wchar_t* name : {L"CHECKBOX-BLANK-OUTLINE.SVG", L"CHECKBOX-OUTLINE.SVG",
                              L"CHECKBOX-INTERMEDIATE.SVG", L"RADIOBOX-BLANK.SVG",
                              L"RADIOBOX-MARKED.SVG"}) {
    EXPECT_NE(Bytes(name, L"SVG_FILE").find("<svg"), std::string::npos) << name;
  }
  EXPECT_FALSE(Bytes(MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), RT_GROUP_ICON).empty());
  EXPECT_FALSE(Bytes(MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), RT_GROUP_ICON).empty());
}

}  // namespace
