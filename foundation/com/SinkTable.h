#pragma once
// The sinks advised on one connection point, kept as cookies of the Global
// Interface Table so that any thread of the apartment can call them. Slots
// start at 4 and double when full; a free slot holds 0; the connection
// cookie is slot index + 1. The lock is held only while a slot is read or
// changed, never while a sink is called.
#include <windows.h>
#include <objidl.h>
#include <ocidl.h>
#include <oaidl.h>

#include <mutex>
#include <vector>

namespace z4::com {

class CSinkTable {
 public:
  explicit CSinkTable(const IID& sinkIid);
  ~CSinkTable();  // revokes what is still registered
  CSinkTable(const CSinkTable&) = delete;
  CSinkTable& operator=(const CSinkTable&) = delete;

  HRESULT Advise(IUnknown* sink, DWORD* cookie);
  HRESULT Unadvise(DWORD cookie);
  void RevokeAll();
  size_t SlotCount();
  // The sinks advised now, one reference each, with their connection cookies.
  std::vector<CONNECTDATA> Snapshot();
  // Calls `dispid`(argument) as a method on every sink; a sink that fails is
  // skipped and stays advised. The 32-bit value of the last result (0 when
  // none) is returned.
  long Fire(DISPID dispid, IDispatch* argument);

  const IID& SinkIid() const { return m_sinkIid; }

 private:
  IUnknown* SinkAt(size_t slot);

  const IID m_sinkIid;
  IGlobalInterfaceTable* m_git = nullptr;
  std::mutex m_lock;
  std::vector<DWORD> m_slots;
};

}  // namespace z4::com
