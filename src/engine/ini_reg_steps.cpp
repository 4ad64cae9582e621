#include "engine/ini_reg_steps.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/silent_abort.h"
#include "core/text.h"
#include "core/unattended.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/registry_root.h"
#include "win/system_calls.h"

namespace qz {
namespace {

constexpr char kSkipItemHint[] = "单击\"重试\"再尝试, \"忽略\"放弃这个项目, 或\"中止\"取消安装.";

// Answers of the Retry/Ignore/Abort box: true to retry, false to go on;
// Abort raises the silent abort.
bool RetryOrIgnore(int answer) {
  if (answer == IDRETRY) {
    return true;
  }
  if (answer == IDIGNORE) {
    return false;
  }
  throw SilentAbort();
}

constexpr UINT kRetryBox = MB_ABORTRETRYIGNORE | MB_DEFBUTTON2;

void SetValue(HKEY key, const std::string& name, DWORD type, const void* data, std::size_t size,
              const std::string& subKey) {
  if (SysRegSetValue(key, name.c_str(), type, data, static_cast<DWORD>(size)) != ERROR_SUCCESS) {
    throw Exception(FormatText("写入注册表键 %s 出错", {subKey}));
  }
}

// True when `name` is one of `names`, letter case ignored (registry keys,
// INI sections).
bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&name](const std::string& n) { return SameTextAsciiCase(n, name); });
}

// The restore record's texts for value `name` of `key` as it is now.
std::vector<std::string> RegValueNow(HKEY key, const std::string& subKey, const std::string& name) {
  const std::optional<TRegValueData> value = ReadRegValue(key, name);
  if (!value) {
    return {subKey, name};
  }
  return {subKey, name, std::to_string(value->type), HexText(value->data)};
}

// Writes one item; `madeKey` receives the key when this call created it, and
// `stepKeys` every key the step created so far.
void WriteRegistryItem(const TRegItem& item, TInstallContext& context, std::string& madeKey,
                       std::vector<std::string>& stepKeys) {
  const std::uint8_t removal = RegRemoval(item.RegFlags);
  const bool recorded = removal != 0;
  if (recorded) {
    context.UndoLog().CheckRoom();  // the record must fit before the change
  }
  const std::string subKey = ExpandConstants(std::string(item.SubKey.View()));
  const std::string name = ExpandConstants(std::string(item.ValueName.View()));
  HKEY root = RootKeyFromValue(item.RootKey);
  RegKey key;
  DWORD disposition = 0;
  if (root == nullptr || SysRegCreateKey(root, subKey, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                         key.Receive(), &disposition) != ERROR_SUCCESS) {
    throw Exception(FormatText("建立注册表键 %s 出错", {subKey}));
  }
  const bool keyWasThere = disposition != REG_CREATED_NEW_KEY && !Among(stepKeys, subKey);
  if (disposition == REG_CREATED_NEW_KEY) {
    madeKey = subKey;
    stepKeys.push_back(subKey);
  }
  const bool keep = item.ValueKind != vkNone && (item.RegFlags & rgKeepExisting) &&
                    RegValuePresent(key.Get(), name);
  const bool writes = !keep && item.ValueKind >= vkString && item.ValueKind <= vkBinary;
  // A key that was there before the run is not the item's to remove, nor
  // are its values: only the value the item writes is taken back, to what
  // it was.  An item that writes nothing into such a key records nothing.
  if (recorded && keyWasThere && writes) {
    context.UndoLog().AddRecord(ukRestoreRegValue, RegValueNow(key.Get(), subKey, name),
                                item.RootKey);
  }
  if (!keep) {
    switch (item.ValueKind) {
      case vkString:
      case vkExpandString: {
        // Only the installer's own brace constants are expanded; %VAR%
        // references stay for the system to expand when the value is read.
        const std::string data = ExpandConstants(std::string(item.ValueString()));
        SetValue(key.Get(), name, item.ValueKind == vkString ? REG_SZ : REG_EXPAND_SZ, data.c_str(),
                 data.size() + 1, subKey);
        break;
      }
      case vkNumber: {
        const std::uint32_t number = item.ValueNumber();
        SetValue(key.Get(), name, REG_DWORD, &number, sizeof number, subKey);
        break;
      }
      case vkBinary: {
        // A length byte beyond the record is a damaged item: writing a
        // shortened value would store data nobody asked for.
        const std::optional<std::string_view> data = item.ValueBinary();
        if (!data) {
          throw Exception(FormatText("写入注册表键 %s 出错", {subKey}));
        }
        SetValue(key.Get(), name, REG_BINARY, data->data(), data->size(), subKey);
        break;
      }
      default:
        break;  // vkNone and unknown kinds: the key only
    }
  }
  key.Close();
  context.Log((keep ? "Registry value kept (it exists): " : "Registry entry written: ") +
              RootKeyName(item.RootKey) + "\\" + subKey + (name.empty() ? "" : " " + name));
  if (!recorded || keyWasThere) {
    return;
  }
  if (removal == rgRemoveValue) {
    if (item.ValueKind == vkNone) {
      context.UndoLog().AddRecord(ukRemoveEmptyRegKey, {subKey}, item.RootKey);
    } else {
      context.UndoLog().AddRecord(ukRemoveRegValue, {subKey, name}, item.RootKey);
    }
  } else if (removal == rgRemoveKeyTree) {
    context.UndoLog().AddRecord(ukRemoveRegKeyTree, {subKey}, item.RootKey);
  } else {
    context.UndoLog().AddRecord(ukBlankRegDefault, {subKey}, item.RootKey);
  }
}

}  // namespace

void WriteIniItems(const std::vector<TIniItem>& items, TInstallContext& context) {
  std::vector<std::string> stepSections;  // file, zero byte, section: those the step began
  for (const TIniItem& item : items) {
    const std::string section = ExpandConstants(item.Section.Str());
    const std::string key = ExpandConstants(item.KeyName.Str());
    const std::string value = ExpandConstants(item.KeyValue.Str());
    const std::string file = ExpandConstants(item.IniFile.Str());
    const std::uint8_t removal = IniRemoval(item.IniFlags);
    const bool recorded = removal != 0;
    if (recorded) {
      context.UndoLog().CheckRoom();  // the record must fit before the change
    }
    const std::string fileSection = file + '\0' + section;
    const bool sectionWasThere =
        !Among(stepSections, fileSection) && !IniSectionEmpty(section, file);
    if (!sectionWasThere && !Among(stepSections, fileSection)) {
      stepSections.push_back(fileSection);
    }
    // A section that was there before the run is not the item's to remove,
    // nor are its entries: only the entry the item writes is taken back, to
    // what it was.
    if (recorded && sectionWasThere) {
      std::vector<std::string> texts = {file, section, key};
      if (const std::optional<std::string> old = ReadProfileEntry(section, key, file)) {
        texts.push_back(*old);
      }
      context.UndoLog().AddRecord(ukRestoreIniValue, texts, 0);
    }
    bool stored = true;
    while (!(stored = StoreProfileString(section, key, value, file))) {
      context.Log("INI entry failed: " + (file.empty() ? std::string("WIN.INI") : file));
      const int answer = context.ShowMessage(
          FormatText("在文件 %s 建立 INI 项目出错\r\n\r\n", {file}) + kSkipItemHint, "", mkError,
          kRetryBox);
      if (!RetryOrIgnore(answer)) {
        break;
      }
    }
    if (stored) {
      context.Log("INI entry written: " + (file.empty() ? std::string("WIN.INI") : file) + " [" +
                  section + "] " + key + "=" + value);
    }
    // An entry that could not be written (Ignore) has nothing to take back.
    if (stored && !sectionWasThere) {
      if (removal == ifRemoveKey) {
        context.UndoLog().AddRecord(ukRemoveIniValue, {file, section, key}, 0);
      } else if (removal == ifRemoveSection) {
        context.UndoLog().AddRecord(ukRemoveIniSection, {file, section}, 0);
      }
    }
    context.CheckForCancel();
  }
  context.AddProgress(1000);
}

void WriteRegistryItems(const std::vector<TRegItem>& items, TInstallContext& context) {
  std::vector<std::string> stepKeys;  // made by the step, over all its items
  for (const TRegItem& item : items) {
    std::string madeKey;  // made by this item, over all its attempts
    for (;;) {
      try {
        WriteRegistryItem(item, context, madeKey, stepKeys);
        break;
      } catch (const Exception& e) {
        context.Log(std::string("Registry entry failed: ") + e.what());
        const int answer = context.ShowMessage(std::string(e.what()) + ".\r\n\r\n" + kSkipItemHint,
                                               "", mkError, kRetryBox);
        if (answer != IDRETRY && answer != IDIGNORE && !madeKey.empty()) {
          // Abort: the key made before the failing write has no record, so
          // the rollback would not find it.  (After Ignore it stays.)
          SysRegDeleteKey(RootKeyFromValue(item.RootKey), madeKey);
        }
        if (!RetryOrIgnore(answer)) {
          break;
        }
      }
    }
  }
  context.AddProgress(1000);
}

void RecordUninstallDeletes(const std::vector<TUninstallDeleteItem>& items,
                            TInstallContext& context) {
  for (const TUninstallDeleteItem& item : items) {
    context.UndoLog().AddRecord(ukRemoveFile, {ExpandConstants(item.DeletePath.Str()), ""},
                                ufUninstallOnly);
  }
}

void WriteIniItems(TInstallContext& context) {
  WriteIniItems(Setup().Info.IniItems, context);
}

void WriteRegistryItems(TInstallContext& context) {
  WriteRegistryItems(Setup().Info.RegItems, context);
}

void RecordUninstallDeletes(TInstallContext& context) {
  RecordUninstallDeletes(Setup().Info.UninstallDeleteItems, context);
}

}  // namespace qz
