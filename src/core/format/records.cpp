/*
 * Turns the raw flag and enumeration bytes of the records into readable names. Flag sets go
 * through a table of mask and name pairs that FlagNames scans, while single-valued fields index a
 * small name array. The returned pointers refer to string literals, so they stay valid and must
 * not be freed.
 */
#include "core/format/records.h"

namespace qz {

// The header options are bit numbers, not masks like the other flag enums, hence the shift:
// hoOwnAppFolder is 2, so its mask is 4.
const TFlagName kHeaderOptionNames[9] = {
    {1u << hoUninstallSupport, "hoUninstallSupport"},
    {1u << hoOwnAppFolder, "hoOwnAppFolder"},
    {1u << hoNoFolderStep, "hoNoFolderStep"},
    {1u << hoNoGroupStep, "hoNoGroupStep"},
    {1u << hoOfferNoIcons, "hoOfferNoIcons"},
    {1u << hoRestartAtEnd, "hoRestartAtEnd"},
    {1u << hoSolidBackground, "hoSolidBackground"},
    {1u << hoUninstallIconAlways, "hoUninstallIconAlways"},
    {1u << hoReplaceUninstallEntries, "hoReplaceUninstallEntries"},
};

const TFlagName kDirFlagNames[2] = {{dfKeep, "dfKeep"}, {dfRemoveAtExit, "dfRemoveAtExit"}};

const TFlagName kFileFlagNames[8] = {
    {ffAskReplace, "ffAskReplace"},
    {ffPermanent, "ffPermanent"},
    {ffDeferIfBusy, "ffDeferIfBusy"},
    {ffRemoveAtExit, "ffRemoveAtExit"},
    {ffSelfRegister, "ffSelfRegister"},
    {ffRefCounted, "ffRefCounted"},
    {ffReadme, "ffReadme"},
    {ffUninstallData, "ffUninstallData"},
};

const TFlagName kVersionFlagNames[2] = {{vfTimeOnTie, "vfTimeOnTie"},
                                        {vfHasVersion, "vfHasVersion"}};

const TFlagName kIniFlagNames[2] = {{ifRemoveKey, "ifRemoveKey"},
                                    {ifRemoveSection, "ifRemoveSection"}};

const TFlagName kRegFlagNames[4] = {
    {rgKeepExisting, "rgKeepExisting"},
    {rgRemoveValue, "rgRemoveValue"},
    {rgClearDefault, "rgClearDefault"},
    {rgRemoveKeyTree, "rgRemoveKeyTree"},
};

const TFlagName kRunFlagNames[1] = {{rnNoWait, "rnNoWait"}};

// Names come out in table order, so a table must list its bits ascending. With kRegFlagNames, 0x05
// gives rgKeepExisting, then rgClearDefault; 0 gives an empty list.
std::vector<const char*> FlagNames(std::uint32_t value, const TFlagName* table, std::size_t count) {
  std::vector<const char*> names;
  for (std::size_t i = 0; i < count; ++i) {
    if (value & table[i].Mask) {
      names.push_back(table[i].Name);
    }
  }
  return names;
}

// The array index is the TReplaceMode value, so the order must follow the enum; 4 and above yield
// nullptr.
const char* ReplaceModeName(std::uint8_t value) {
  static const char* const kNames[] = {"rpDefault", "rpIfMissing", "rpIgnoreVersion",
                                       "rpKeepNewerQuietly"};
  return value < 4 ? kNames[value] : nullptr;
}

const char* ValueKindName(std::uint8_t value) {
  static const char* const kNames[] = {"vkNone", "vkString", "vkExpandString", "vkNumber",
                                       "vkBinary"};
  return value < 5 ? kNames[value] : nullptr;
}

}  // namespace qz
