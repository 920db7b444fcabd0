/*
 * Wraps a Win32 menu handle and passes each call to the matching system function with that handle
 * filled in. A handle enters through LoadMenu, CreateMenu, CreatePopupMenu or Attach, and the
 * destructor hands whatever is still held to DestroyMenu. Detach empties the wrapper first when
 * the menu must outlive it.
 */
#pragma once
// A menu handle wrapper. A wrapper owns its menu unless it came from
// FromHandle (temporary) or was detached.
#include <windows.h>

class CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu() { DestroyMenu(); }
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  static CMenu* FromHandle(HMENU h);
  BOOL Attach(HMENU h) { m_hMenu = h; return h != nullptr; }
  // The field is cleared before returning, so the destructor finds null and the caller must
  // destroy the menu.
  HMENU Detach() { HMENU h = m_hMenu; m_hMenu = nullptr; return h; }
  BOOL LoadMenu(UINT id);
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  // The handle is forgotten even when the system call fails, so a second call does nothing and
  // returns FALSE.
  BOOL DestroyMenu() { BOOL ok = m_hMenu ? ::DestroyMenu(m_hMenu) : FALSE; m_hMenu = nullptr; return ok; }

  CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
  // Here and below, flags decide whether the number is a command id (MF_BYCOMMAND) or a zero-based
  // position (MF_BYPOSITION).
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  UINT EnableMenuItem(UINT id, UINT flags) { return ::EnableMenuItem(m_hMenu, id, flags); }
  DWORD CheckMenuItem(UINT id, UINT flags) { return ::CheckMenuItem(m_hMenu, id, flags); }
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, text); }
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::InsertMenuW(m_hMenu, pos, flags, id, text); }
  BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::ModifyMenuW(m_hMenu, pos, flags, id, text); }
  BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
  // Unlike DeleteMenu, this leaves a removed item's popup alive.
  BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
  int GetMenuString(UINT id, LPWSTR buf, int max, UINT flags) const { return ::GetMenuStringW(m_hMenu, id, buf, max, flags); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner, LPCRECT r = nullptr) const { return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, r); }
};
