/*
 * Builds a settings dialog from three group boxes stacked in Sections, then fills every control
 * from the settings store through Load. Save writes the controls back, but nothing here calls it.
 * OK and Cancel only close the dialog, so the caller decides when to save. ConvertChosen and
 * EngineChosen enable or disable the controls that depend on other choices. They run from signal
 * connections and once more at the end of Load. canConvert_ is fixed at construction and decides
 * whether the conversion controls can ever be used or saved.
 */
#include "PreferencesDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "convert/ConvertPool.h"
#include "convert/ConvertSettings.h"
#include "core/PlayerDatabase.h"
#include "corvutil/CorvReg.h"

namespace velmora {

TPreferencesDialog::TPreferencesDialog(QWidget* parent, bool canConvert)
    : QDialog(parent), canConvert_(canConvert) {
    setObjectName(QStringLiteral("PreferencesDialog"));
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    Sections = new QVBoxLayout();
    layout->addLayout(Sections);

    // The sections must be built before Load at the end of the constructor, because Load
    // dereferences every control pointer they create.
    CreateQuestionsSection();
    CreateConversionSection();
    CreateDatabaseSection();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept only closes the dialog with an accepted result; saving is left to whoever runs the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Load();
}

void TPreferencesDialog::CreateQuestionsSection() {
    auto* questions = new QGroupBox(tr("Questions"), this);
    auto* questionsLayout = new QVBoxLayout(questions);
    AskBeforeDeleting = new QCheckBox(tr("Ask before deleting"), questions);
    AskBeforeDeleting->setObjectName(QStringLiteral("AskBeforeDeleting"));
    AskBeforeDeleting->setToolTip(tr("Songs and play lists with entries are deleted only once you say yes"));
    AskBeforeRebuilding = new QCheckBox(tr("Ask before rebuilding"), questions);
    AskBeforeRebuilding->setObjectName(QStringLiteral("AskBeforeRebuilding"));
    AskBeforeRebuilding->setToolTip(tr("A rebuild replaces the player's database only once you say yes"));
    questionsLayout->addWidget(AskBeforeDeleting);
    questionsLayout->addWidget(AskBeforeRebuilding);
    Sections->addWidget(questions);
}

void TPreferencesDialog::CreateConversionSection() {
    auto* conversion = new QGroupBox(tr("Conversion"), this);
    auto* conversionForm = new QFormLayout(conversion);
    ConvertOnCopy = new QCheckBox(tr("Convert songs the player cannot play to MP3"), conversion);
    ConvertOnCopy->setObjectName(QStringLiteral("ConvertOnCopy"));
    ConvertOnCopy->setToolTip(tr(
        "FLAC, Ogg, M4A and WAV files copied onto the player are converted; otherwise they are passed over"));
    conversionForm->addRow(ConvertOnCopy);
    Mp3BitRate = new QComboBox(conversion);
    Mp3BitRate->setObjectName(QStringLiteral("Mp3BitRate"));
    // Each entry carries its bit rate in kbit/s as item data, which Load finds with findData and
    // Save reads back with currentData.
    for (const int32_t kbps : kMp3BitRates) Mp3BitRate->addItem(tr("%1 kbit/s").arg(kbps), kbps);
    conversionForm->addRow(tr("MP3 bit rate:"), Mp3BitRate);
    ConvertWorkers = new QSpinBox(conversion);
    ConvertWorkers->setObjectName(QStringLiteral("ConvertWorkers"));
    ConvertWorkers->setRange(0, 256);
    // A QSpinBox shows the special text at its minimum, so the value 0 appears as the per-core
    // text rather than as a number.
    ConvertWorkers->setSpecialValueText(tr("One per core (%1)").arg(DefaultConvertWorkers()));
    ConvertWorkers->setToolTip(tr("How many songs are converted side by side"));
    conversionForm->addRow(tr("Songs converted at once:"), ConvertWorkers);
    ConversionNote = new QLabel(QString::fromUtf8(kConversionNotBuiltText), conversion);
    ConversionNote->setObjectName(QStringLiteral("ConversionNote"));
    ConversionNote->setWordWrap(true);
    ConversionNote->setVisible(!canConvert_);
    conversionForm->addRow(ConversionNote);
    Sections->addWidget(conversion);
    // Turning conversion on or off changes which of the bit rate and worker controls can be
    // edited.
    connect(ConvertOnCopy, &QCheckBox::toggled, this, [this] { ConvertChosen(); });
}

void TPreferencesDialog::CreateDatabaseSection() {
    auto* database = new QGroupBox(tr("Database"), this);
    auto* form = new QFormLayout(database);
    SqlEngine = new QComboBox(database);
    SqlEngine->setObjectName(QStringLiteral("SqlEngine"));
    SqlEngine->addItem(tr("Built in (SQLite library)"), QString::fromStdString(EmbeddedSqlEngineName()));
    SqlEngine->addItem(tr("sqlite3 program"), QString::fromStdString(ShellSqlEngineName()));
    form->addRow(tr("SQL engine:"), SqlEngine);
    SqlShell = new QLineEdit(database);
    SqlShell->setObjectName(QStringLiteral("SqlShell"));
    SqlShell->setPlaceholderText(tr("sqlite3 beside the program, else on the search path"));
    form->addRow(tr("sqlite3 program:"), SqlShell);
    EngineNote = new QLabel(tr("A change of engine takes effect when the program starts again."), database);
    EngineNote->setWordWrap(true);
    form->addRow(EngineNote);
    Sections->addWidget(database);
    // Switching engines enables or disables the sqlite3 path field.
    connect(SqlEngine, &QComboBox::currentIndexChanged, this, [this] { EngineChosen(); });
}

void TPreferencesDialog::EngineChosen() {
    // The path field is editable only while the item whose data is the shell engine name is
    // selected.
    SqlShell->setEnabled(SqlEngine->currentData().toString() == QString::fromStdString(ShellSqlEngineName()));
}

void TPreferencesDialog::ConvertChosen() {
    // Without conversion in the build, all three controls stay disabled. Otherwise the bit rate
    // and the worker count follow the check box.
    ConvertOnCopy->setEnabled(canConvert_);
    Mp3BitRate->setEnabled(canConvert_ && ConvertOnCopy->isChecked());
    ConvertWorkers->setEnabled(canConvert_ && ConvertOnCopy->isChecked());
}

void TPreferencesDialog::Load() {
    // A missing value reads as 1, so both questions are asked until the user turns them off. Any
    // nonzero stored value counts as on.
    AskBeforeDeleting->setChecked(ReadRegInteger("Settings", kConfirmDeleteValue, 1) != 0);
    AskBeforeRebuilding->setChecked(ReadRegInteger("Settings", kConfirmRebuildValue, 1) != 0);
    const TConvertSettings convert = ReadConvertSettings();
    ConvertOnCopy->setChecked(canConvert_ && convert.ConvertOnCopy);
    // findData gives -1 for a stored rate that is not in the list, and max turns that into the
    // first entry.
    Mp3BitRate->setCurrentIndex(std::max(0, Mp3BitRate->findData(convert.BitRate)));
    // QSpinBox clamps the value to its 0 to 256 range, so a larger stored count shows as 256.
    ConvertWorkers->setValue(static_cast<int>(convert.Workers));
    // setChecked emits toggled only when the state changes, so the enabled states are set
    // explicitly here for the case where the box stays unchecked.
    ConvertChosen();
    // What the program runs on: the stored value when it names an engine, else the built-in one.
    const int index = SqlEngine->findData(
        QString::fromStdString(StoredSqlEngineName(ReadRegString("Settings", kSqlEngineValue, ""))));
    // A stored name that matches no item falls back to item 0, the built-in engine.
    SqlEngine->setCurrentIndex(index < 0 ? 0 : index);
    SqlShell->setText(QString::fromStdString(ReadRegString("Settings", kSqlShellValue, "")));
    // The combo box already sits at index 0 after its items are added, so setting 0 emits no
    // change signal; this call sets the path field's state directly.
    EngineChosen();
}

void TPreferencesDialog::Save() const {
    WriteRegInteger("Settings", kConfirmDeleteValue, AskBeforeDeleting->isChecked() ? 1 : 0);
    WriteRegInteger("Settings", kConfirmRebuildValue, AskBeforeRebuilding->isChecked() ? 1 : 0);
    // Settings the user could not change are not written over what is stored.
    if (canConvert_) {
        TConvertSettings convert;
        convert.ConvertOnCopy = ConvertOnCopy->isChecked();
        convert.BitRate = Mp3BitRate->currentData().toInt();
        convert.Workers = static_cast<unsigned>(ConvertWorkers->value());
        WriteConvertSettings(convert);
    }
    // The engine is stored as its item data string, not its displayed text.
    WriteRegString("Settings", kSqlEngineValue, SqlEngine->currentData().toString().toStdString());
    // An empty path is not written over a value that was never there.
    const std::string shell = SqlShell->text().trimmed().toStdString();
    // The path is written when it is non-empty or when a value already exists. Clearing a stored
    // path therefore writes an empty string, while an empty field with nothing stored writes
    // nothing.
    std::string before;
    if (!shell.empty() || TryReadRegString("Settings", kSqlShellValue, before))
        WriteRegString("Settings", kSqlShellValue, shell);
}

}  // namespace velmora
