// The settings store: one file in the Windows .reg text format holding keys
// (case-insensitive) with string and dword values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::platform {

// VELMORA_REGISTRY when set and not empty, else
// $XDG_CONFIG_HOME/velmora-veziz/registry.reg (XDG_CONFIG_HOME defaulting to ~/.config).
std::string RegistryStorePath();

enum class RegValueType { String, Dword, Other };

struct RegValue {
    RegValueType Type = RegValueType::String;
    std::string Text;  // String: the text (UTF-8); Other: the data as written in the file
    uint32_t Dword = 0;

    static RegValue FromString(std::string text);
    static RegValue FromDword(uint32_t value);
};

// Key paths are relative to HKEY_CURRENT_USER, parts separated by "\", a leading
// "\" allowed ("\software\Velmora Veziz\Settings").
class TRegistryStore {
  public:
    // Reads a store file. False when it is missing or damaged; the store is then empty.
    bool Load(const std::string& path);
    // Parses the text of a store file. False when it is damaged.
    bool Parse(const std::string& text);
    // The text of the store in .reg format.
    std::string Format() const;
    // Writes the store atomically (temporary file, fsync, rename), owner-only,
    // creating the folder when needed.
    bool Save(const std::string& path) const;

    bool HasKey(const std::string& keyPath) const;
    bool FindValue(const std::string& keyPath, const std::string& name, RegValue& value) const;
    // Creates the key and its parents as needed.
    void SetValue(const std::string& keyPath, const std::string& name, const RegValue& value);
    void CreateKey(const std::string& keyPath);

  private:
    struct Key {
        std::string Path;  // as first written
        std::vector<std::pair<std::string, RegValue>> Values;
    };
    Key* FindKey(const std::string& keyPath);
    const Key* FindKey(const std::string& keyPath) const;
    std::vector<Key> keys_;
};

// One read of the store file at RegistryStorePath(); false when the file, the key
// or the value is missing, or the file is damaged or refused (see below).
// Only a regular file of at most MaxTextFileBytes is read.
// Why the last read of a store file refused or failed it, naming the file ("" when
// it was read or is missing).
std::string LastStoreReadProblem();

bool ReadStoreValue(const std::string& keyPath, const std::string& name, RegValue& value);

// One write: load, change, save atomically, under a lock on the store so that two
// programs writing at once lose nothing. A damaged file is kept beside the store
// as registry.reg.damaged before the fresh store replaces it. False on failure.
bool WriteStoreValue(const std::string& keyPath, const std::string& name, const RegValue& value);

}  // namespace velmora::platform
