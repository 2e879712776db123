// The result texts the status bar shows after a piece of work, one row per
// kind of outcome.
#include <QtTest>

#include "app/Application.h"
#include "app/WorkOutcomeText.h"

using velmora::TWorkKind;
using velmora::TWorkOutcome;

// Lets QTest::addColumn hold a TWorkOutcome in a data column, which needs the type to be
// default-constructible and copyable.
Q_DECLARE_METATYPE(TWorkOutcome)

class TestWorkOutcomeText : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void texts_data();
    void texts();
};

void TestWorkOutcomeText::initTestCase() {
    // The English catalogue gives the plural forms; numbers are grouped as in the US.
    velmora::InstallTranslations();
    // initTestCase runs before any row is built, so every formatted count below uses US grouping;
    // 1650 must read "1,650", not "1650".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

namespace {

// Sets only the two counts the rebuild and refresh rows need; a count of -1 is how the refresh and
// failure rows leave a part out of the text.
TWorkOutcome Outcome(TWorkKind kind, int64_t songs, int64_t playlists) {
    TWorkOutcome outcome(kind);
    outcome.Songs = songs;
    outcome.Playlists = playlists;
    return outcome;
}

}  // namespace

void TestWorkOutcomeText::texts_data() {
    QTest::addColumn<TWorkOutcome>("outcome");
    QTest::addColumn<QString>("subject");
    // The expected status bar text, compared exactly, punctuation included.
    QTest::addColumn<QString>("text");

    QTest::newRow("rebuild") << Outcome(TWorkKind::Rebuild, 1650, 4) << ""
                             << "Rebuilt: 1,650 songs, 4 play lists";
    // A count of one takes the singular ("song", "play list"), while zero takes the plural in the
    // next row.
    QTest::newRow("rebuild, one of each") << Outcome(TWorkKind::Rebuild, 1, 1) << ""
                                          << "Rebuilt: 1 song, 1 play list";
    QTest::newRow("rebuild, none") << Outcome(TWorkKind::Rebuild, 0, 0) << ""
                                   << "Rebuilt: 0 songs, 0 play lists";
    QTest::newRow("rebuild, large counts grouped") << Outcome(TWorkKind::Rebuild, 1234567, 1000) << ""
                                                   << "Rebuilt: 1,234,567 songs, 1,000 play lists";
    TWorkOutcome skipped = Outcome(TWorkKind::Rebuild, 12, 0);
    // Given a full path, the text keeps only the file name and adds "1 skipped" after the counts.
    skipped.Skip("/p/_system/media/audio/bad.mp3", "Permission denied");
    QTest::newRow("rebuild with a file skipped") << skipped << ""
                                                 << "Rebuilt: 12 songs, 0 play lists, 1 skipped: bad.mp3: "
                                                    "Permission denied";
    // A play list count of -1 drops the play list part entirely, and the refresh kind words its
    // success as "Up to date".
    QTest::newRow("refresh, play lists not counted") << Outcome(TWorkKind::Refresh, 30, -1) << ""
                                                     << "Up to date: 30 songs";

    // Built here but added as a row further down; rows are independent, so their order does not
    // matter.
    TWorkOutcome copied(TWorkKind::Drop);
    copied.SongsCopied = 3;
    copied.Skip("/home/u/Music/broken.mp3", "No space left on device");
    TWorkOutcome copiedList(TWorkKind::Drop);
    copiedList.SongsCopied = 2;
    // A drop that names a missing song appends it after a full stop, with "Not on the player:".
    copiedList.EntriesNotFound = {"Gone Song.mp3"};
    QTest::newRow("copy with a play list naming a missing song")
        << copiedList << ""
        << "Copied 2 songs. Not on the player: Gone Song.mp3";
    TWorkOutcome clashes(TWorkKind::Drop);
    clashes.SongsCopied = 4;
    clashes.SongsAlreadyThere = 2;
    // Each pair is a source path and its new name; the text shows the source's file name only,
    // then "->" and the new name.
    clashes.RenamedSongs = {{"/m/B/01 Intro.mp3", "01 Intro (2).mp3"},
                            {"/m/Pipe | Dream.mp3", "Pipe _ Dream.mp3"}};
    // Passed-over files are grouped by their upper-cased extension with a count, so the two FLAC
    // files share one reason and TXT gets the singular "file".
    clashes.PassedOver = {{"/m/a.flac", "not a format the player plays"},
                          {"/m/b.flac", "not a format the player plays"},
                          {"/m/notes.txt", "not a song"}};
    QTest::newRow("copy with clashes and files passed over")
        << clashes << ""
        << "Copied 4 songs, 2 already on the player, 2 renamed: 01 Intro.mp3 -> 01 Intro (2).mp3, Pipe | "
           "Dream.mp3 -> Pipe _ Dream.mp3; passed over: 2 FLAC files: not a format the player plays, 1 TXT "
           "file: not a song";
    QTest::newRow("copy with a failure") << copied << ""
                                         << "Copied 3 songs, 1 failed: broken.mp3: No space left on device";
    TWorkOutcome manyFailed(TWorkKind::Drop);
    manyFailed.SongsCopied = 1;
    // Five failures: the text names the first three and ends "and 2 more".
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
        manyFailed.Skip(name, "Input/output error");
    QTest::newRow("copy, five failures") << manyFailed << ""
                                         << "Copied 1 song, 5 failed: a.mp3: Input/output error; b.mp3: "
                                            "Input/output error; c.mp3: Input/output error; and 2 more";

    // MyDb holds 12 entries in all; the text counts the imported play list's.
    TWorkOutcome imported(TWorkKind::PlaylistImport);
    imported.Entries = 12;
    // The denominator is written plus not found, 4 + 1 = 5, so "4 of 5 entries".
    imported.EntriesWritten = 4;
    imported.EntriesNotFound = {"Gone Song.mp3"};
    QTest::newRow("import with an entry missing")
        << imported << "Road Trip"
        << "Imported Road Trip: 4 of 5 entries (1 song not on the player). Not found: Gone Song.mp3";
    TWorkOutcome importedMany(TWorkKind::PlaylistImport);
    importedMany.Entries = 40;
    // 1200 written plus 4 missing gives "1,200 of 1,204"; of the four names, three are shown and
    // "and 1 more".
    importedMany.EntriesWritten = 1200;
    importedMany.EntriesNotFound = {"a.mp3", "b.mp3", "c.wma", "d.mp3"};
    QTest::newRow("import, four missing")
        << importedMany << "Party"
        << "Imported Party: 1,200 of 1,204 entries (4 songs not on the player). Not found: a.mp3; b.mp3; "
           "c.wma; and 1 more";
    TWorkOutcome importedAll(TWorkKind::PlaylistImport);
    importedAll.Entries = 7;
    // With nothing missing the text stops after "1 of 1 entry", with no parentheses and no "Not
    // found".
    importedAll.EntriesWritten = 1;
    QTest::newRow("import, one entry") << importedAll << "Solo"
                                       << "Imported Solo: 1 of 1 entry";

    TWorkOutcome failed = Outcome(TWorkKind::Rebuild, -1, -1);
    // Once failed, the counts of -1 never appear; only the kind and the reason do.
    failed.Fail("disk I/O error");
    QTest::newRow("failed") << failed << ""
                            << "Rebuild failed: disk I/O error";
    TWorkOutcome refused(TWorkKind::Refresh);
    // A refused refresh reads "Update not started", with the shared text after the colon.
    refused.Refuse(velmora::kDatabaseInUseText);
    QTest::newRow("refused") << refused << ""
                             << "Update not started: the player's database is in use by another program";
    TWorkOutcome cancelled = Outcome(TWorkKind::Rebuild, 200, 0);
    // Cancelling keeps the counts, and the text reports them as what the player now holds.
    cancelled.Cancel();
    QTest::newRow("cancelled") << cancelled << ""
                               << "Rebuild cancelled. The player holds 200 songs, 0 play lists";
    TWorkOutcome importFailed(TWorkKind::PlaylistImport);
    importFailed.Fail("cannot read the file");
    // For an import the subject goes into the failure text too: "Import of Road Trip failed".
    QTest::newRow("import failed") << importFailed << "Road Trip"
                                   << "Import of Road Trip failed: cannot read the file";
}

void TestWorkOutcomeText::texts() {
    QFETCH(TWorkOutcome, outcome);
    // Empty for every kind but PlaylistImport, where it is the play list's name.
    QFETCH(QString, subject);
    QFETCH(QString, text);
    QCOMPARE(velmora::WorkOutcomeText(outcome, subject), text);
}

// Tests only strings, so a QCoreApplication without widgets is enough.
QTEST_GUILESS_MAIN(TestWorkOutcomeText)
#include "test_workoutcometext.moc"
