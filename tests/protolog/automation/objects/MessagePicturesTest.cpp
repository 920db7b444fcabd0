// The pictures and the HTML table of a values message in process, through
// the vtable: S_FALSE for messages without a sheet or samples and for a
// file that cannot be written, which never reaches the file-save error
// handler (in the server a dialog would hold the client's call for ever).
#include <windows.h>
#include <oleauto.h>

#include <Z4Logs.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/com/ClassFactory.h"
#include "foundation/imaging/DibWriter.h"
#include "protolog/automation/objects/Z4LogMsg.h"
#include "tests/protolog/automation/objects/LogFiles.h"
#include "tests/protolog/automation/objects/CallContext.h"
#include "tests/support/TestPaths.h"

using namespace z4::automation;

namespace {

// A global, since the handler is a plain function pointer with no room for a context.
int g_asked = 0;
bool CountAndGiveUp(LPCWSTR, DWORD) {
  ++g_asked;
  // False ends the save instead of trying again, so a handler called by mistake is counted and
  // cannot hang the run.
  return false;
}

class MessagePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    g_asked = 0;
    SetFileSaveErrorHandler(CountAndGiveUp);
    m_folder = z4test::ScratchDir() + "\\pictures";
    CreateDirectoryA(m_folder.c_str(), nullptr);
  }
  void TearDown() override {
    // The handler is global to the process, so it is taken out before the next test class runs.
    SetFileSaveErrorHandler(nullptr);
    // Checked here, the rule covers each test of this class, also those whose saves succeed.
    EXPECT_EQ(g_asked, 0) << "a failed save asked for help";
    CoUninitialize();
  }

  // Fill belongs to the class and not to the interface, hence the two pointers. The caller
  // releases the message.
  IZ4LogMsg* Message(std::vector<uint8_t> bytes) {
    IZ4LogMsg* msg = nullptr;
    CZ4LogMsg* object = nullptr;
    EXPECT_EQ(z4::com::NewObject(&object, &msg), S_OK);
    object->Fill(std::move(bytes), L"test");
    return msg;
  }
  // Saves through one of the two methods into the scratch folder; the
  // answer, and the file's width and height from its header (0 when none).
  HRESULT Save(IZ4LogMsg* msg, bool values, const std::string& name, LONG* width = nullptr,
               LONG* height = nullptr) {
    const std::string path = m_folder + "\\" + name;
    // Without this a picture from an earlier save would be measured as if the present call had
    // written it.
    DeleteFileA(path.c_str());
    BSTR file = SysAllocString(std::wstring(path.begin(), path.end()).c_str());
    const HRESULT hr = values ? msg->SaveValuesBitmap(file) : msg->SaveZ4PartBitmap(file);
    SysFreeString(file);
    std::ifstream in(path, std::ios::binary);
    char head[26] = {};
    // In a BMP the file header takes 14 bytes; width follows at offset 18 and height at 22, so 26
    // bytes suffice. A shorter file sets the stream's fail state and leaves both sizes 0.
    in.read(head, sizeof head);
    LONG w = 0, h = 0;
    if (in && head[0] == 'B' && head[1] == 'M') {
      std::memcpy(&w, head + 18, 4);
      std::memcpy(&h, head + 22, 4);
    }
    if (width) *width = w;
    // A BMP stored from the top row down has a negative height.
    if (height) *height = h < 0 ? -h : h;
    return hr;
  }

  std::string m_folder;
};

// A bare 16-byte record with neither block nor samples after it; byte 8 is the only one that is
// not zero.
std::vector<uint8_t> SeamStart() {
  std::vector<uint8_t> m(16, 0);
  m[8] = 2;
  return m;
}

}  // namespace

TEST_F(MessagePictures, ValuesMessageGivesBothBitmapsAndTheTable) {
  IZ4LogMsg* msg = Message(automationtest::PictureMessage("Seam picture", 60));
  LONG w = 0, h = 0;
  EXPECT_EQ(Save(msg, false, "part.bmp", &w, &h), S_OK);
  EXPECT_GT(w, 100);
  EXPECT_GT(h, 100);
  EXPECT_EQ(Save(msg, true, "values.bmp", &w, &h), S_OK);
  EXPECT_GE(w, 1024);  // drawn for output
  EXPECT_GE(h, 768);

  BSTR table = nullptr;
  ASSERT_EQ(msg->get_Z4PartAsHTMLTable(&table), S_OK);
  const std::wstring text(table, SysStringLen(table));
  SysFreeString(table);
  // rfind with position 0 looks at the start of the text only, so this is a prefix test.
  EXPECT_EQ(text.rfind(L"<TABLE SUMMARY=\"&nbsp;\"", 0), 0u) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(L"Seam picture"), std::wstring::npos);
  // Ten characters: eight of the closing tag and two of the line end.
  EXPECT_EQ(text.substr(text.size() - 10), L"</TABLE>\r\n");
  EXPECT_EQ(msg->get_Z4PartAsHTMLTable(nullptr), E_POINTER);
  msg->Release();
}

TEST_F(MessagePictures, MessagesWithoutSheetOrSamplesAnswerSFalse) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    HRESULT part, values, table;
  };
  // The three answers are independent: without samples only the values picture is missing, and
  // process byte 200 takes away only the part sheet.
  const Case cases[] = {
      {"seam start", SeamStart(), S_FALSE, S_FALSE, S_FALSE},
      {"no samples", automationtest::PictureMessage("Empty seam", 0), S_OK, S_FALSE, S_OK},
      {"record kind without a sheet", automationtest::PictureMessage("No sheet", 20, 200), S_FALSE, S_OK,
       S_OK},
      {"empty", {}, S_FALSE, S_FALSE, S_FALSE},
  };
  for (const Case& c : cases) {
    IZ4LogMsg* msg = Message(c.bytes);
    EXPECT_EQ(Save(msg, false, "case-part.bmp"), c.part) << c.what;
    EXPECT_EQ(Save(msg, true, "case-values.bmp"), c.values) << c.what;
    BSTR table = nullptr;
    EXPECT_EQ(msg->get_Z4PartAsHTMLTable(&table), c.table) << c.what;
    // SysFreeString accepts null, so the cases without a table need no branch.
    SysFreeString(table);
    msg->Release();
  }
}

TEST_F(MessagePictures, AFileThatCannotBeWrittenAnswersSFalseWithoutAsking) {
  IZ4LogMsg* msg = Message(automationtest::PictureMessage("Seam picture", 30));
  // A folder that does not exist, the empty name, which leaves the path of the folder itself, and
  // a control character that Windows allows in no file name.
  for (const char* name : {"no such folder\\part.bmp", "", "bad\x01name.bmp"}) {
    EXPECT_EQ(Save(msg, false, name), S_FALSE) << name;
    EXPECT_EQ(Save(msg, true, name), S_FALSE) << name;
  }
  // A null BSTR, unlike the empty name above, which Save turns into a path.
  BSTR none = nullptr;
  EXPECT_EQ(msg->SaveZ4PartBitmap(none), S_FALSE);
  EXPECT_EQ(msg->SaveValuesBitmap(none), S_FALSE);
  msg->Release();
}

TEST_F(MessagePictures, NothingIsWrittenForAClientThatCannotBeImpersonated) {
  IZ4LogMsg* msg = Message(automationtest::PictureMessage("Seam picture", 30));
  LONG w = 0;
  {
    automationtest::CCallContext refused(E_ACCESSDENIED);
    automationtest::InCallContext call(&refused);
    EXPECT_EQ(Save(msg, false, "refused-part.bmp", &w), E_ACCESSDENIED);
    // The width of 0 shows that no bitmap was left behind, since Save deletes an old file first.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(Save(msg, true, "refused-values.bmp", &w), E_ACCESSDENIED);
    EXPECT_EQ(w, 0);
  }
  msg->Release();
}
