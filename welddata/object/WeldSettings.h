#pragma once
// Settings the welding sheet reads. A sheet reads the units and the group
// display once, when it is given a block, and again on the settings-change
// message (Refresh first); the service password that guards operator level
// 2 is a setting (default "QJ"); it is compared, never logged or shown.
#include <string>

class IWeldSettings {
 public:
  virtual ~IWeldSettings() = default;
  virtual bool MetricUnits() const = 0;
  virtual bool UseGroups() const = 0;
  virtual bool ReadOnlyMode() const = 0;
  // True when the entered text equals the configured service password.
  virtual bool CheckServicePassword(const std::wstring& entered) const = 0;
  // The settings changed (the settings-change message): what was kept of
  // them is read again at the next question.
  virtual void Refresh() const {}
};

// Defaults: metric units, group display on, not read-only, password "QJ".
class DefaultWeldSettings : public IWeldSettings {
 public:
  bool MetricUnits() const override { return metric; }
  bool UseGroups() const override { return useGroups; }
  bool ReadOnlyMode() const override { return readOnly; }
  bool CheckServicePassword(const std::wstring& entered) const override;
  void SetServicePassword(std::wstring password) { m_password = std::move(password); }

  bool metric = true;
  bool useGroups = true;
  bool readOnly = false;

 private:
  std::wstring m_password = L"QJ";
};

// Compares without stopping at the first difference.
bool PasswordsEqual(const std::wstring& a, const std::wstring& b);

void SetWeldSettings(const IWeldSettings* settings);  // null: the defaults
const IWeldSettings& WeldSettings();
