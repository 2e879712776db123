#include "PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "corvutil/CorvReg.h"
#include "db/SqlRunner.h"

namespace velmora {

TPreferencesDialog::TPreferencesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreferencesDialog"));
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    Sections = new QVBoxLayout();
    layout->addLayout(Sections);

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

    auto* database = new QGroupBox(tr("Database"), this);
    auto* form = new QFormLayout(database);
    SqlEngine = new QComboBox(database);
    SqlEngine->setObjectName(QStringLiteral("SqlEngine"));
    SqlEngine->addItem(tr("Built in (SQLite library)"),
                       QString::fromLatin1(SqlEngineKindName(TSqlEngineKind::Embedded)));
    SqlEngine->addItem(tr("sqlite3 program"), QString::fromLatin1(SqlEngineKindName(TSqlEngineKind::Shell)));
    form->addRow(tr("SQL engine:"), SqlEngine);
    SqlShell = new QLineEdit(database);
    SqlShell->setObjectName(QStringLiteral("SqlShell"));
    SqlShell->setPlaceholderText(tr("sqlite3 beside the program, else on the search path"));
    form->addRow(tr("sqlite3 program:"), SqlShell);
    EngineNote = new QLabel(tr("A change of engine takes effect when the program starts again."), database);
    EngineNote->setWordWrap(true);
    form->addRow(EngineNote);
    Sections->addWidget(database);
    connect(SqlEngine, &QComboBox::currentIndexChanged, this, [this] { EngineChosen(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Load();
}

void TPreferencesDialog::EngineChosen() {
    SqlShell->setEnabled(SqlEngine->currentData().toString() ==
                         QLatin1String(SqlEngineKindName(TSqlEngineKind::Shell)));
}

void TPreferencesDialog::Load() {
    AskBeforeDeleting->setChecked(ReadRegInteger("Settings", kConfirmDeleteValue, 1) != 0);
    AskBeforeRebuilding->setChecked(ReadRegInteger("Settings", kConfirmRebuildValue, 1) != 0);
    // What the program runs on: the stored value when it names an engine, else the built-in one.
    const std::optional<TSqlEngineKind> stored =
        ParseSqlEngineKind(ReadRegString("Settings", kSqlEngineValue, ""));
    const int index = SqlEngine->findData(
        QString::fromLatin1(SqlEngineKindName(stored.value_or(TSqlEngineKind::Embedded))));
    SqlEngine->setCurrentIndex(index < 0 ? 0 : index);
    SqlShell->setText(QString::fromStdString(ReadRegString("Settings", kSqlShellValue, "")));
    EngineChosen();
}

void TPreferencesDialog::Save() const {
    WriteRegInteger("Settings", kConfirmDeleteValue, AskBeforeDeleting->isChecked() ? 1 : 0);
    WriteRegInteger("Settings", kConfirmRebuildValue, AskBeforeRebuilding->isChecked() ? 1 : 0);
    WriteRegString("Settings", kSqlEngineValue, SqlEngine->currentData().toString().toStdString());
    // An empty path is not written over a value that was never there.
    const std::string shell = SqlShell->text().trimmed().toStdString();
    std::string before;
    if (!shell.empty() || TryReadRegString("Settings", kSqlShellValue, before))
        WriteRegString("Settings", kSqlShellValue, shell);
}

}  // namespace velmora
