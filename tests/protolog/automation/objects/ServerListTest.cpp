// The server list classes in process: the records they copy, the error
// information of Z4SvrList and the port list without a client link.
#include <windows.h>
#include <oleauto.h>

#include <Z4Logs.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protolog/automation/objects/Z4SvrInfo.h"
#include "protolog/automation/objects/Z4SvrList.h"

using namespace z4::automation;

namespace {

struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// GetErrorInfo hands over the thread's error object and clears it, so a second call without a new
// failure gives "(none)".
std::wstring TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return L"(none)";
  BSTR text = nullptr;
  info->GetDescription(&text);
  GUID guid{};
  info->GetGUID(&guid);
  std::wstring out = text ? text : L"";
  // The expected texts have no such ending, so an error that carries a GUID fails the comparison.
  if (guid != GUID_NULL) out += L" (a GUID)";
  SysFreeString(text);
  info->Release();
  return out;
}

// Takes the getter as a member pointer and turns a null string into "(null)", which keeps it apart
// from an empty one.
std::wstring Text(IZ4SvrInfo* info, HRESULT (STDMETHODCALLTYPE IZ4SvrInfo::*get)(BSTR*)) {
  BSTR text = nullptr;
  EXPECT_EQ((info->*get)(&text), S_OK);
  std::wstring out = text ? text : L"(null)";
  SysFreeString(text);
  return out;
}

}  // namespace

TEST(ServerList, RecordsErrorsAndPorts) {
  // Declared first, so that COM is closed last, after the releases at the end of the test.
  ComApartment com;
  IZ4SvrList* list = nullptr;
  CZ4SvrList* object = nullptr;
  ASSERT_HRESULT_SUCCEEDED(z4::com::NewObject(&object, &list));
  short n = -1;
  EXPECT_EQ(list->get_nServers(&n), S_OK);
  EXPECT_EQ(n, 0);  // made by a client: empty
  EXPECT_EQ(list->get_nServers(nullptr), E_POINTER);
  EXPECT_EQ(TakeErrorDescription(), L"pVal==NULL");

  SERVER_LIST servers{};
  // The third record stays zeroed; it only makes 2 the last valid index.
  servers.count = 3;
  std::strcpy(servers.servers[0].version, "3.2.1.0");
  std::strcpy(servers.servers[0].computerName, "WELDHALL");
  // The lowest byte is the first part of the address: 0xC0 is 192, 0xA8 is 168, then 1 and 10.
  servers.servers[0].ipv4 = 0x0A01A8C0;  // 192.168.1.10
  servers.servers[0].port = 5551;
  // This address must come out as "localhost" below.
  servers.servers[1].ipv4 = 0xFFFFFFFF;
  object->Fill(servers);
  IZ4SvrInfo* info = nullptr;
  // 3 is the first index past the end; a negative one gets the same code and the same text.
  for (short bad : {short(3), short(-1), short(200)}) {
    EXPECT_EQ(list->get_SvrInfo(bad, &info), E_INVALIDARG) << bad;
    // Read right after the failing call, since a later error would replace it.
    EXPECT_EQ(TakeErrorDescription(), L"Value nSvr is to great");
  }
  EXPECT_EQ(list->get_SvrInfo(0, nullptr), E_POINTER);
  EXPECT_EQ(TakeErrorDescription(), L"Value pSvrInfo==NULL");

  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(list->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZ4SvrList), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZ4Logs), S_FALSE);
  support->Release();

  ASSERT_EQ(list->get_SvrInfo(0, &info), S_OK);
  EXPECT_EQ(Text(info, &IZ4SvrInfo::get_IPAddr), L"192.168.1.10");
  EXPECT_EQ(Text(info, &IZ4SvrInfo::get_SvrName), L"WELDHALL");
  EXPECT_EQ(Text(info, &IZ4SvrInfo::get_SvrVersion), L"3.2.1.0");
  short port = 0;
  EXPECT_EQ(info->get_Port(&port), S_OK);
  EXPECT_EQ(port, 5551);
  // No client link in this process: no port list, and none to read.
  short count = -1;
  EXPECT_EQ(info->get_nComPorts(&count), S_FALSE);
  // With no port list even index 0 is out of range, so the answer is an error, while the count
  // gives only S_FALSE.
  EXPECT_EQ(info->get_ComPortNumber(0, &count), E_INVALIDARG);
  info->Release();

  ASSERT_EQ(list->get_SvrInfo(1, &info), S_OK);
  EXPECT_EQ(Text(info, &IZ4SvrInfo::get_IPAddr), L"localhost");
  EXPECT_EQ(Text(info, &IZ4SvrInfo::get_SvrName), L"");  // an empty BSTR, not NULL
  info->Release();
  list->Release();
}
