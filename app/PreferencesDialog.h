// Edit > Preferences: the questions before work that cannot be undone, the
// conversion of songs the player cannot play, and the SQL engine. Every control stands for one value of the
// settings store (registry.reg) that the rest of the program reads; Load fills the controls from the store,
// Save writes them back.
#pragma once

#include <QDialog>

#include "convert/ConvertSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace velmora {

// The settings the dialog holds: section "Settings", these value names.
inline constexpr const char* kConfirmDeleteValue = "ConfirmDelete";
inline constexpr const char* kConfirmRebuildValue = "ConfirmRebuild";
inline constexpr const char* kSqlEngineValue = "SqlEngine";
inline constexpr const char* kSqlShellValue = "SqlShell";

class TPreferencesDialog : public QDialog {
    Q_OBJECT
  public:
    // canConvert false (a build without conversion): the conversion settings
    // are shown disabled with ConversionNote saying why, and Save leaves them
    // as they are stored.
    explicit TPreferencesDialog(QWidget* parent = nullptr, bool canConvert = ConversionBuiltIn());

    void Load();
    void Save() const;

    QCheckBox* AskBeforeDeleting = nullptr;
    QCheckBox* AskBeforeRebuilding = nullptr;
    // Songs the player cannot play, copied onto it: converted to MP3, or passed over.
    QCheckBox* ConvertOnCopy = nullptr;
    QComboBox* Mp3BitRate = nullptr;     // item data: kbit/s
    QSpinBox* ConvertWorkers = nullptr;  // 0: one per core
    QLabel* ConversionNote = nullptr;    // shown only when the build does not convert
    QComboBox* SqlEngine = nullptr;      // item data: "embedded" or "shell"
    QLineEdit* SqlShell = nullptr;       // empty: the sqlite3 beside the program, else on PATH
    QLabel* EngineNote = nullptr;
    // Groups of settings go here, one QGroupBox each.
    QVBoxLayout* Sections = nullptr;

  private:
    const bool canConvert_;
    // The dialog's three groups, each added to Sections in this order.
    void CreateQuestionsSection();
    void CreateConversionSection();
    void CreateDatabaseSection();
    void EngineChosen();
    void ConvertChosen();
};

}  // namespace velmora
