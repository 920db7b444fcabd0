/*
 * Gives a thread a server call context whose answer to impersonation is fixed beforehand, and
 * counts the requests. InCallContext installs it for its own lifetime on the current thread. Code
 * that calls CoImpersonateClient or CoRevertToSelf meanwhile ends up in CCallContext, whose
 * counters can be read afterwards.
 */
#pragma once
// The call context COM gives a call from another process, installed with
// COM's own CoSwitchCallContext: the client is impersonated, or is not.
#include <windows.h>
#include <objbase.h>

namespace automationtest {

class CCallContext : public IServerSecurity {
 public:
  explicit CCallContext(HRESULT impersonation) : m_impersonation(impersonation) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IServerSecurity) {
      *out = static_cast<IServerSecurity*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  // Deletes nothing at zero: the creator owns the storage and must keep it until the context is
  // switched back.
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_refs); }
  STDMETHODIMP QueryBlanket(DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, RPC_AUTHZ_HANDLE*, DWORD*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ImpersonateClient() override {
    ++asked;
    // A failing result still counts in asked but leaves impersonating unchanged.
    if (SUCCEEDED(m_impersonation)) impersonating = true;
    return m_impersonation;
  }
  STDMETHODIMP RevertToSelf() override {
    impersonating = false;
    ++reverted;
    return S_OK;
  }
  STDMETHODIMP_(BOOL) IsImpersonating() override { return impersonating; }

  int asked = 0, reverted = 0;
  bool impersonating = false;
  long m_refs = 1;

 private:
  HRESULT m_impersonation;
};

struct InCallContext {
  explicit InCallContext(IUnknown* context) { CoSwitchCallContext(context, &previous); }
  ~InCallContext() {
    IUnknown* mine = nullptr;
    // Nested scopes must end in reverse order, or a stale context is restored.
    CoSwitchCallContext(previous, &mine);
  }
  IUnknown* previous = nullptr;
};

}  // namespace automationtest
