// The least a rebuild of MyDb can cost, to measure `veziz rebuild` against: list
// the audio folder, read the first 10 KB and the last 128 bytes of every song
// file, write one songTable row per file through one prepared statement in one
// transaction on a new file (the player's schema, indexes included), sync it and
// rename it into place, then sync the folder. The row takes the ID3v1 title when
// the file ends in one, else the file name; nothing else is decoded.
//   rebuild_floor AUDIO_DIR [TARGET_NAME]     (default target: MyDb-floor)
//   rebuild_floor --link FROM_DIR TO_DIR COUNT
// The second form fills TO_DIR with COUNT hard links to the song files of
// FROM_DIR under names of their own ("Song 00000 NAME", ...): a player of tens of
// thousands of songs made of a few hundred real ones, in seconds and no space.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/Schema.h"

namespace {

bool IsSongName(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ::strcasecmp(ext, ".mp3") == 0 || ::strcasecmp(ext, ".wma") == 0;
}

std::vector<std::string> ListSongs(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d))
        if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN)
            if (IsSongName(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

int Link(const std::string& from, const std::string& to, long count) {
    std::vector<std::string> sources = ListSongs(from);
    std::sort(sources.begin(), sources.end());
    if (sources.empty() || count < 0) {
        std::fprintf(stderr, "rebuild_floor: no song files in %s\n", from.c_str());
        return 1;
    }
    ::mkdir(to.c_str(), 0755);
    char prefix[32];
    for (long i = 0; i < count; ++i) {
        const std::string& source = sources[static_cast<size_t>(i) % sources.size()];
        std::snprintf(prefix, sizeof prefix, "/Song %05ld ", i);
        const std::string target = to + prefix + source;
        if (::link((from + "/" + source).c_str(), target.c_str()) != 0 && errno != EEXIST) {
            std::perror(target.c_str());
            return 1;
        }
    }
    return 0;
}

bool Check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return true;
    std::fprintf(stderr, "rebuild_floor: %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

int Rebuild(const std::string& dir, const std::string& targetName) {
    const std::string target = dir + "/" + targetName;
    const std::string scratch = target + "-new";
    ::unlink(scratch.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(scratch.c_str(), &db) != SQLITE_OK) return Check(1, db, "open"), 1;
    bool ok = Check(sqlite3_exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr,
                                 nullptr),
                    db, "pragma") &&
              Check(sqlite3_exec(db, velmora::CreateDatabaseScript().c_str(), nullptr, nullptr, nullptr), db,
                    "schema") &&
              Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    ok =
        ok && Check(sqlite3_prepare_v2(db,
                                       "INSERT INTO songTable VALUES(?1,?2,1,1,?3,0,0,?4,4,?5,1,128000,44100,"
                                       "?6,1)",
                                       -1, &insert, nullptr),
                    db, "prepare");
    std::vector<char> head(10240);
    char tail[128];
    sqlite3_int64 id = 0;
    const std::vector<std::string> names = ListSongs(dir);
    for (const std::string& name : names) {
        if (!ok) break;
        const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t got = ::read(fd, head.data(), head.size());
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const ssize_t tailGot = ::pread(fd, tail, sizeof tail, std::max<off_t>(0, size - 128));
        ::close(fd);
        std::string title = name;
        if (tailGot == 128 && std::memcmp(tail, "TAG", 3) == 0) title.assign(tail + 3, strnlen(tail + 3, 30));
        sqlite3_bind_int64(insert, 1, ++id);
        sqlite3_bind_text(insert, 2, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, got > 0 ? head[0] & 0x0f : 0);
        sqlite3_bind_text(insert, 4, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, tailGot == 128 ? tail[93] : 0);
        sqlite3_bind_int64(insert, 6, size);
        ok = Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    if (!ok) return 1;
    const int fd = ::open(scratch.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(scratch.c_str(), target.c_str()) != 0) {
        std::perror(scratch.c_str());
        return 1;
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    std::printf("%lld songs\n", static_cast<long long>(id));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--link") == 0) return Link(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 2 || argc == 3) return Rebuild(argv[1], argc == 3 ? argv[2] : "MyDb-floor");
    std::fprintf(stderr,
                 "usage: rebuild_floor AUDIO_DIR [TARGET_NAME]\n"
                 "       rebuild_floor --link FROM_DIR TO_DIR COUNT\n");
    return 2;
}
