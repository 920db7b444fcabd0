// The log file classes in process, through their vtables and through
// IDispatch as a script calls them: the answers for missing data, NULL
// result pointers, bad indexes, the dispatch conventions and error info.
#include <windows.h>
#include <oleauto.h>

#include <Z4Logs.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/com/ClassFactory.h"
#include "foundation/com/ObjectCount.h"
#include "protolog/automation/objects/Z4Log.h"
#include "protolog/automation/objects/Z4LogMsg.h"
#include "protolog/automation/objects/Z4LogValue.h"
#include "protolog/automation/objects/Z4LogValues.h"
#include "protolog/automation/objects/Z4Logs.h"
#include "tests/protolog/automation/objects/CallContext.h"
#include "tests/protolog/automation/objects/LogFiles.h"
#include "tests/support/TestPaths.h"

using namespace z4::automation;

namespace {

// As a member of the fixture it opens COM before a test body runs and closes it after the body has
// released its objects.
struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// Widens char by char with no code page conversion, so it is right for ASCII paths only.
std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// A property read through IDispatch by name, with the given call flags.
HRESULT ByName(IDispatch* object, const wchar_t* name, WORD flags, VARIANT& result,
               VARIANT* argument = nullptr) {
  // Does what a script engine does: looks up the id of the name, then invokes it. An unknown name
  // returns from the lookup, with result left untouched.
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {argument, nullptr, UINT(argument ? 1 : 0), 0};
  // VariantInit frees nothing, so a caller that got a string must clear the variant before passing
  // it in again.
  VariantInit(&result);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, nullptr, nullptr);
}

class LogObjects : public ::testing::Test {
 protected:
  // Runs once before the first fixture object exists, so the tests share one set of files and must
  // leave it as they found it.
  static void SetUpTestSuite() {
    const std::string folder = z4test::ScratchDir() + "\\logs";
    CreateDirectoryA(folder.c_str(), nullptr);
    s_plcFile = automationtest::WriteLogFolder(folder);
  }
  ComApartment m_com;
  static std::string s_plcFile;
};
std::string LogObjects::s_plcFile;

// The caller owns the returned reference. A failed load is reported by EXPECT_EQ, yet the log is
// still returned.
IZ4Log* OpenLog(const std::string& path) {
  IZ4Log* log = nullptr;
  CZ4Log* object = nullptr;
  z4::com::NewObject(&object, &log);
  BSTR name = SysAllocString(Wide(path).c_str());
  EXPECT_EQ(log->put_FileName(name), S_OK);
  SysFreeString(name);
  return log;
}

}  // namespace

TEST_F(LogObjects, DispatchConventions) {
  IZ4LogValue* value = nullptr;
  CZ4LogValue* object = nullptr;
  // NewObject hands out two views of one object: the interface, which is released at the end, and
  // the class pointer, needed for Fill, which is not released.
  ASSERT_HRESULT_SUCCEEDED(z4::com::NewObject(&object, &value));
  LogSample sample;
  sample.s[7] = 0x40;
  object->Fill(sample, L"here");

  UINT count = 0;
  EXPECT_EQ(value->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // A pointer that is not null beforehand shows that the failing call itself clears it.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // The code is DISP_E_BADINDEX: with a count of 1, only index 0 is valid.
  EXPECT_EQ(value->GetTypeInfo(1, 0, &info), HRESULT(0x8002000B));
  EXPECT_EQ(info, nullptr);
  ASSERT_EQ(value->GetTypeInfo(0, 0, &info), S_OK);
  info->Release();

  long direct = -1;
  ASSERT_EQ(value->get_CoolingWaterOk(&direct), S_OK);
  VARIANT byName;
  ASSERT_EQ(ByName(value, L"CoolingWaterOk", DISPATCH_PROPERTYGET, byName), S_OK);
  EXPECT_EQ(byName.vt, VT_I4);
  // The call by name must give the same answer as the call through the vtable.
  EXPECT_EQ(byName.lVal, direct);
  EXPECT_EQ(direct, 1);
  // A statement that drops the result calls the getter as a method.
  ASSERT_EQ(ByName(value, L"coolingwaterok", DISPATCH_METHOD, byName), S_OK);
  EXPECT_EQ(byName.lVal, 1);
  // Script engines may set both flags, as the syntax does not tell a property read from a method
  // call.
  ASSERT_EQ(ByName(value, L"From", DISPATCH_PROPERTYGET | DISPATCH_METHOD, byName), S_OK);
  EXPECT_STREQ(byName.bstrVal, L"here");
  // Frees the string now, because the next ByName would overwrite the variant without clearing it.
  VariantClear(&byName);
  EXPECT_EQ(ByName(value, L"NoSuchThing", DISPATCH_PROPERTYGET, byName), DISP_E_UNKNOWNNAME);

  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(value->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZ4LogValue), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZ4Logs), S_FALSE);
  support->Release();
  value->Release();
}

TEST_F(LogObjects, EmptyObjectsAnswerMissingDataBeforeNullPointers) {
  IZ4Log* log = nullptr;
  CZ4Log* logObject = nullptr;
  z4::com::NewObject(&logObject, &log);
  long n = 0;
  EXPECT_EQ(log->get_Count(&n), E_FAIL);
  // E_FAIL and not E_POINTER: a log without a file reports the missing data before it looks at the
  // pointer.
  EXPECT_EQ(log->get_Count(nullptr), E_FAIL);
  IZ4LogMsg* none = nullptr;
  EXPECT_EQ(log->get_LogMsg(0, &none), E_FAIL);
  log->Release();

  IZ4LogMsg* msg = nullptr;
  CZ4LogMsg* msgObject = nullptr;
  z4::com::NewObject(&msgObject, &msg);
  short s = 0;
  EXPECT_EQ(msg->get_Type(nullptr), S_FALSE);
  EXPECT_EQ(msg->get_Type(&s), S_FALSE);
  // The dummy value proves that get_From stores a null string along with its S_OK.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(msg->get_From(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  // The origin can be answered without data, so here the null pointer is what counts, unlike
  // get_Type above.
  EXPECT_EQ(msg->get_From(nullptr), E_POINTER);
  EXPECT_EQ(msg->get_Data(&text), S_FALSE);
  EXPECT_EQ(msg->put_Data(nullptr), E_INVALIDARG);
  // 34 hex digits, that is 17 bytes, which put_Data must refuse.
  BSTR bad = SysAllocString(L"0011223344556677889900112233445566");
  EXPECT_EQ(msg->put_Data(bad), E_INVALIDARG);
  SysFreeString(bad);
  msg->Release();

  IZ4LogValues* values = nullptr;
  CZ4LogValues* valuesObject = nullptr;
  z4::com::NewObject(&valuesObject, &values);
  EXPECT_EQ(values->get_Count(nullptr), S_FALSE);
  IZ4LogValue* value = nullptr;
  // An empty values list answers S_FALSE, where an empty log answers E_FAIL.
  EXPECT_EQ(values->get_LogValue(0, &value), S_FALSE);
  values->Release();
}

TEST_F(LogObjects, MessagesOfAFileAndTheirValues) {
  IZ4Log* log = OpenLog(s_plcFile);
  long count = 0;
  ASSERT_EQ(log->get_Count(&count), S_OK);
  // plc.log holds a seam start, a values record, a seam end and an alarm; its header is not
  // counted. Valid indexes are thus 0 to 3.
  ASSERT_EQ(count, 4);
  IZ4LogMsg* msg = nullptr;
  EXPECT_EQ(log->get_LogMsg(-1, &msg), E_INVALIDARG);
  EXPECT_EQ(log->get_LogMsg(4, &msg), E_INVALIDARG);
  EXPECT_EQ(log->get_LogMsg(0, nullptr), E_POINTER);
  BSTR text = nullptr;
  EXPECT_EQ(log->get_PartSerialNum(nullptr), E_POINTER);

  ASSERT_EQ(log->get_LogMsg(0, &msg), S_OK);
  IZ4LogValues* values = reinterpret_cast<IZ4LogValues*>(1);
  EXPECT_EQ(msg->get_Values(&values), S_FALSE);  // no values record
  EXPECT_EQ(msg->get_Z4PartData(&text), S_FALSE);
  EXPECT_EQ(msg->SaveZ4PartBitmap(nullptr), S_FALSE);
  msg->Release();

  ASSERT_EQ(log->get_LogMsg(1, &msg), S_OK);
  // Index 1 is the values record, written with four samples.
  ASSERT_EQ(msg->get_Values(&values), S_OK);
  long n = 0;
  EXPECT_EQ(values->get_Count(&n), S_OK);
  EXPECT_EQ(n, 4);
  IZ4LogValue* value = nullptr;
  EXPECT_EQ(values->get_LogValue(4, &value), E_INVALIDARG);
  EXPECT_EQ(values->get_LogValue(-1, &value), E_INVALIDARG);
  ASSERT_EQ(values->get_LogValue(3, &value), S_OK);
  short seam = 0;
  EXPECT_EQ(value->get_SeamNumber(&seam), S_OK);
  // This comes to 110, from the 17 and the 3 that AddValues packs into the sample with index 3.
  EXPECT_EQ(seam, 3 * 31 + 17);
  value->Release();
  values->Release();

  // Its Data text restores an equal message in an object made by a client.
  ASSERT_EQ(msg->get_Data(&text), S_OK);
  IZ4LogMsg* copy = nullptr;
  CZ4LogMsg* copyObject = nullptr;
  z4::com::NewObject(&copyObject, &copy);
  ASSERT_EQ(copy->put_Data(text), S_OK);
  BSTR again = nullptr;
  ASSERT_EQ(copy->get_Data(&again), S_OK);
  // Comparing the two texts checks the whole message at once, without going through its
  // properties.
  EXPECT_STREQ(again, text);
  BSTR from = nullptr;
  copy->get_From(&from);
  // The copy was given nothing but the text, so the path of the file must travel inside it.
  EXPECT_EQ(std::wstring(from), Wide(s_plcFile));
  SysFreeString(from);
  SysFreeString(again);
  SysFreeString(text);
  copy->Release();
  msg->Release();

  // No sharing while the file is held by another one: the message is not read.
  HANDLE held =
      CreateFileA(s_plcFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // That this fails although the log is loaded shows that get_LogMsg goes back to the file for the
  // message.
  EXPECT_EQ(log->get_LogMsg(0, &msg), S_FALSE);
  // msg still held the pointer released above, so the failing call must overwrite it with null.
  EXPECT_EQ(msg, nullptr);
  // Later tests use the same file, so the handle must not outlive this one.
  CloseHandle(held);
  log->Release();
}

TEST_F(LogObjects, ObjectsCountInTheModuleWhileTheyLive) {
  // Compared as a difference, so objects counted elsewhere in the process do not matter.
  const long before = z4::com::ModuleLockCount();
  IClassFactory* factory = z4::com::NewClassFactory<CZ4Logs>();
  IZ4Logs* logs = nullptr;
  // The outer object only has to be something other than null to ask for aggregation; the factory
  // serves for that.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IZ4Logs,
                                    reinterpret_cast<void**>(&logs)),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZ4Logs, reinterpret_cast<void**>(&logs)), S_OK);
  // Just one more: neither the factory nor the refused creation adds to the count.
  EXPECT_EQ(z4::com::ModuleLockCount(), before + 1);
  IZ4Log* log = nullptr;
  // No folder has been set, so the list is empty and even index 0 is out of range.
  EXPECT_EQ(logs->get_Log(0, &log), E_INVALIDARG);
  logs->Release();
  factory->Release();
  EXPECT_EQ(z4::com::ModuleLockCount(), before);
}

TEST_F(LogObjects, AClientThatCannotBeImpersonatedGetsNothingReadOrWritten) {
  // Loaded before the call context is in place, so the refusal of get_LogMsg below comes from its
  // own check and not from an empty log.
  IZ4Log* log = OpenLog(s_plcFile);  // in process: the process's own rights
  CZ4Log* object = nullptr;
  IZ4Log* other = nullptr;
  ASSERT_HRESULT_SUCCEEDED(z4::com::NewObject(&object, &other));
  IZ4Logs* logs = nullptr;
  CZ4Logs* list = nullptr;
  ASSERT_HRESULT_SUCCEEDED(z4::com::NewObject(&list, &logs));
  BSTR name = SysAllocString(Wide(s_plcFile).c_str());
  const std::string folder = z4test::ScratchDir() + "\\logs";
  BSTR where = SysAllocString(Wide(folder).c_str());
  IZ4LogMsg* msg = nullptr;
  long count = -1;
  {
    automationtest::CCallContext refused(E_ACCESSDENIED);
    // Puts the context in force until the end of the block, so the calls inside run as if for a
    // client.
    automationtest::InCallContext call(&refused);
    EXPECT_EQ(other->put_FileName(name), E_ACCESSDENIED);
    EXPECT_EQ(other->get_Count(&count), E_FAIL);  // not loaded
    EXPECT_EQ(log->get_LogMsg(0, &msg), E_ACCESSDENIED);
    EXPECT_EQ(msg, nullptr);
    EXPECT_EQ(logs->put_Folder(where), E_ACCESSDENIED);
    EXPECT_EQ(logs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // put_FileName, get_LogMsg and put_Folder touch the disk and ask; the two get_Count calls
    // answer from memory and do not.
    EXPECT_EQ(refused.asked, 3);
    // An impersonation that failed must not be reverted.
    EXPECT_EQ(refused.reverted, 0);
  }
  {
    automationtest::CCallContext granted(S_OK);
    automationtest::InCallContext call(&granted);
    // The object refused before takes the same name now, so the refusal left no lasting state in
    // it.
    EXPECT_EQ(other->put_FileName(name), S_OK);
    EXPECT_EQ(other->get_LogMsg(0, &msg), S_OK);
    EXPECT_EQ(logs->put_Folder(where), S_OK);
    EXPECT_EQ(granted.asked, 3);
    EXPECT_EQ(granted.reverted, 3);  // each call went back to the service's rights
    EXPECT_FALSE(granted.impersonating);
  }
  ASSERT_NE(msg, nullptr);
  msg->Release();
  // Outside the context again: the list still holds what put_Folder found.
  EXPECT_EQ(logs->get_Count(&count), S_OK);
  EXPECT_GT(count, 0);
  SysFreeString(where);
  SysFreeString(name);
  logs->Release();
  other->Release();
  log->Release();
}
