// Sorting and filtering the song list as the window does them, at 30,000 songs:
// a header click (the list's sorting model with the catalogue's comparison,
// shown), against the floor of that work: std::stable_sort of the row numbers
// with the same comparison, nothing shown and no model told. Then a key typed
// into the filter box, and one row added to the sorted list. Rows are made in
// memory; no player is read.
//   bench_song_list [--songs=30000] [--repeat=7]
// Figures are medians of --repeat rounds; the ratio is the click's median over
// the floor's, both measured in this run, side by side.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/SongListProxy.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Words of mixed case, accents and numbers, as titles and names come.
const char* const kWords[] = {"Love",  "night",  "Café",   "Señorita", "blue",  "Ölfeld", "2",    "10",
                              "Rain",  "über",   "Zebra",  "apple",    "Apple", "Été",    "Road", "99",
                              "ghost", "Mañana", "STREET", "dream",    "Ìsola", "light",  "7",    "Fire"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

std::string Words(unsigned seed, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (i > 0) text += ' ';
        text += kWords[(seed >> 16) % kWordCount];
    }
    return text;
}

velmora::TSongListRow Row(int i) {
    velmora::TSongListRow row;
    const unsigned seed = static_cast<unsigned>(i) * 2654435761u;
    row.SubItems = {Words(seed, 2) + " " + std::to_string(i) + ".mp3",
                    Words(seed + 1, 3),
                    Words(seed + 2, 1) + " " + std::to_string(i / 50),
                    Words(seed + 3, 2),
                    std::to_string(1 + i % 20),
                    "Rock",
                    std::to_string(120 + i % 300),
                    std::to_string(1960 + i % 60),
                    "128",
                    "44100",
                    std::to_string(2000 + i % 9000)};
    return row;
}

double Ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 30000, repeat = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--songs=", 0) == 0)
            songs = std::max(1, std::atoi(arg.c_str() + 8));
        else if (arg.rfind("--repeat=", 0) == 0)
            repeat = std::max(1, std::atoi(arg.c_str() + 9));
        else {
            std::fprintf(stderr, "bench_song_list [--songs=30000] [--repeat=7]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Nothing of the user's settings is read or written, and no player is found.
    QTemporaryDir home;
    qputenv("VELMORA_REGISTRY", home.filePath("registry.reg").toUtf8());
    qputenv("VELMORA_DRIVE_ROOTS", home.filePath("none").toUtf8());

    velmora::TForm1 form;
    form.TimerDirMonitor->stop();
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    for (int i = 0; i < songs; ++i) form.Catalogue->SongList.Append(Row(i));
    QApplication::processEvents();

    // Columns: 2 "Title" (text), 3 "Artist", 1 "File Name", 5 "Track" (numbers).
    const int columns[] = {2, 3, 1, 5};
    std::vector<double> click, core, filter, insert;
    for (int r = 0; r < repeat; ++r) {
        for (int column : columns) {
            for (int direction = 0; direction < 2; ++direction) {
                QElapsedTimer timer;
                timer.start();
                form.ListView1ColumnClick(column);
                QApplication::processEvents();
                const double shown = Ms(timer);
                // The same order by the same comparison, on row numbers alone.
                std::vector<size_t> rows(form.Catalogue->SongList.RowCount());
                std::iota(rows.begin(), rows.end(), size_t(0));
                timer.start();
                std::stable_sort(rows.begin(), rows.end(),
                                 [&form](size_t a, size_t b) { return form.ListView1Compare(a, b) < 0; });
                const double alone = Ms(timer);
                // The floor's order is the one shown (rows that compare equal may stand apart).
                const velmora::TSongListProxy& proxy = *form.SongListProxy();
                for (size_t k = 0; k < rows.size(); k += rows.size() / 64 + 1) {
                    if (form.ListView1Compare(proxy.SourceRow(static_cast<int>(k)), rows[k]) != 0) {
                        std::fprintf(stderr, "the list's order is not the comparison's\n");
                        return 1;
                    }
                }
                click.push_back(shown);
                core.push_back(alone);
            }
        }
        // The filter box: the first key reads every row, the next ones only the kept texts.
        form.EditFilter->clear();
        QApplication::processEvents();
        for (const char* typed : {"c", "ca", "caf", "cafe"}) {
            QElapsedTimer timer;
            timer.start();
            form.EditFilter->setText(QString::fromUtf8(typed));
            QApplication::processEvents();
            filter.push_back(Ms(timer));
        }
        form.EditFilter->clear();
        QElapsedTimer timer;
        timer.start();
        form.Catalogue->SongList.Append(Row(songs + r));
        QApplication::processEvents();
        insert.push_back(Ms(timer));
    }
    std::printf("songs %d, %d rounds, medians\n", songs, repeat);
    std::printf("header click, sorted and shown:        %8.1f ms\n", Median(click));
    std::printf("std::stable_sort, same comparison:     %8.1f ms\n", Median(core));
    std::printf("ratio click / stable_sort (medians):   %8.2f\n", Median(click) / Median(core));
    std::printf("filter box, one key:                   %8.1f ms\n", Median(filter));
    std::printf("one row added to the sorted list:      %8.1f ms\n", Median(insert));
    return 0;
}
